#!/usr/bin/python3
"""Validates a report of stratavue-survey --report against its schema.

    report_schema_check.py sarif REPORT SCHEMA.json
    report_schema_check.py junit REPORT SCHEMA.xsd

SARIF is validated with jsonschema (draft-04, as the schema is written), and
every URI the report holds is checked to be an RFC 3986 reference, which
jsonschema's format checker leaves alone without optional packages. JUnit is
validated with xmllint. Exits 0 when the report is valid, 1 when it is not,
77 when the validator is missing.
"""
import json
import re
import shutil
import subprocess
import sys

# RFC 3986: unreserved, reserved and percent-encoded octets only.
URI_REFERENCE = re.compile(r"^([A-Za-z0-9\-._~:/?#\[\]@!$&'()*+,;=]|%[0-9A-Fa-f]{2})*$")
ABSOLUTE_URI = re.compile(r"^[A-Za-z][A-Za-z0-9+.\-]*:")


def uris(value, key=None):
    """Every (key, text) of the report whose key names a URI."""
    if isinstance(value, dict):
        for name, item in value.items():
            yield from uris(item, name)
    elif isinstance(value, list):
        for item in value:
            yield from uris(item, key)
    elif isinstance(value, str) and key in ("uri", "helpUri", "$schema"):
        yield key, value


def check_sarif(report_path, schema_path):
    try:
        import jsonschema
    except ImportError:
        print("python3-jsonschema is not installed")
        return 77
    with open(schema_path, encoding="utf-8") as file:
        schema = json.load(file)
    with open(report_path, encoding="utf-8") as file:
        report = json.load(file)
    validator = jsonschema.Draft4Validator(schema)
    errors = sorted(validator.iter_errors(report), key=lambda error: list(error.path))
    for error in errors:
        print("%s: %s" % ("/".join(str(part) for part in error.path), error.message))
    bad_uris = 0
    for key, text in uris(report):
        absolute = key != "uri"
        if not URI_REFERENCE.match(text) or (absolute and not ABSOLUTE_URI.match(text)):
            print("%s is not a valid %s: %r" % (key, "URI" if absolute else "URI reference", text))
            bad_uris += 1
    return 1 if errors or bad_uris else 0


def check_junit(report_path, schema_path):
    xmllint = shutil.which("xmllint")
    if xmllint is None:
        print("xmllint (libxml2-utils) is not installed")
        return 77
    run = subprocess.run([xmllint, "--noout", "--schema", schema_path, report_path],
                         capture_output=True, text=True)
    sys.stdout.write(run.stdout + run.stderr)
    return 0 if run.returncode == 0 else 1


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in ("sarif", "junit"):
        print(__doc__)
        sys.exit(2)
    check = check_sarif if sys.argv[1] == "sarif" else check_junit
    sys.exit(check(sys.argv[2], sys.argv[3]))
