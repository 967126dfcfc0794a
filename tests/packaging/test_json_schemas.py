"""The JSON Schema files of the --json documents are installed, every one the sources hold,
each a valid draft 2020-12 schema that refuses fields it does not name."""
import json
import pathlib

import jsonschema

SOURCES = pathlib.Path(__file__).resolve().parents[2] / "doc" / "json"


def _objects(schema):
    """Every object schema inside the schema."""
    if isinstance(schema, dict):
        if schema.get("type") == "object":
            yield schema
        for value in schema.values():
            yield from _objects(value)
    elif isinstance(schema, list):
        for value in schema:
            yield from _objects(value)


def test_every_schema_is_installed_as_written(json_schemas):
    written = sorted(path.name for path in SOURCES.glob("*.schema.json"))
    assert written and sorted(path.name for path in json_schemas.iterdir()) == written
    for name in written:
        installed = (json_schemas / name).read_text()
        assert installed == (SOURCES / name).read_text(), name
        schema = json.loads(installed)
        assert schema["$schema"] == "https://json-schema.org/draft/2020-12/schema", name
        jsonschema.Draft202012Validator.check_schema(schema)
        assert all(part.get("additionalProperties") is False for part in _objects(schema)), name
