#!/usr/bin/python3
"""Checks a tervok-setup /REPORT document against the report's JSON Schema.

    tools/validate-report.py REPORT.json [SCHEMA.json]

Exit code 0: the document is valid; 1: it is not (each error on standard
error); 2: the check could not be made (no file, no jsonschema module).
"""
import json
import os
import sys


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    here = os.path.dirname(os.path.abspath(__file__))
    schema_path = argv[2] if len(argv) == 3 else os.path.join(here, "..", "resources", "schema", "report.schema.json")
    try:
        import jsonschema
    except ImportError:
        print("validate-report: the Python module jsonschema is missing (Debian: python3-jsonschema)", file=sys.stderr)
        return 2
    try:
        with open(schema_path, encoding="utf-8") as f:
            schema = json.load(f)
        with open(argv[1], encoding="utf-8") as f:
            document = json.load(f)
    except (OSError, ValueError) as e:
        print(f"validate-report: {e}", file=sys.stderr)
        return 2 if isinstance(e, OSError) else 1
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    errors = sorted(validator_class(schema).iter_errors(document), key=lambda e: list(e.path))
    for error in errors:
        where = "/".join(str(p) for p in error.path) or "(document)"
        print(f"{where}: {error.message}", file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
