#!/usr/bin/env python3
# Checks the CI reports of evtcus check against their published schemas: SARIF 2.1.0 with
# the JSON Schema and with the SARIF validator, JUnit XML with its XSD. Exit 0 only when valid.
#
# Usage: check_reports.py EVTCUS SOURCE_DIR SCHEMA_DIR sarif-schema|junit-schema|sarif-validator [VALIDATOR]
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile

SARIF_SCHEMA = "sarif-schema-2.1.0.json"
JUNIT_SCHEMA = "junit-10.xsd"


def fail(message):
    print("check_reports: " + message, file=sys.stderr)
    sys.exit(1)


def make_fleet(source, work):
    """The complete example, every broken one and a document with a warning, below fleet/."""
    fleet = os.path.join(work, "fleet")
    shutil.copytree(os.path.join(source, "examples", "broken"), os.path.join(fleet, "broken"))
    shutil.copy(os.path.join(source, "examples", "complete.xml"), os.path.join(fleet, "complete.xml"))
    with open(os.path.join(source, "examples", "complete.xml"), encoding="utf-8") as f:
        text = f.read()
    start = text.index("<id>") + len("<id>")
    with open(os.path.join(fleet, "id zero & more.xml"), "w", encoding="utf-8") as f:
        f.write(text[:start] + "0" + text[text.index("</id>", start):])


def report(evtcus, source, work, form):
    """evtcus check over the fleet and a missing file, in work; the report's path."""
    schema = os.path.join(source, "schema", "event_TALVO.rng")
    run = subprocess.run([evtcus, "check", "fleet", "missing.xml", "--schema", schema, "--format", form],
                         cwd=work, capture_output=True)
    if run.returncode != 2:
        fail("evtcus check exited %d, not 2: %s" % (run.returncode, run.stderr.decode(errors="replace")))
    path = os.path.join(work, "report." + form)
    with open(path, "wb") as f:
        f.write(run.stdout)
    return path


def schema_file(folder, name):
    path = os.path.join(folder, name)
    if not os.path.isfile(path):
        fail("the schema %s is missing (QVPARSEXML_REPORT_SCHEMAS names %s)" % (name, folder))
    return path


def check_sarif_schema(path, schemas):
    import jsonschema  # Debian: python3-jsonschema
    with open(schema_file(schemas, SARIF_SCHEMA), encoding="utf-8") as f:
        schema = json.load(f)
    with open(path, encoding="utf-8") as f:
        log = json.load(f)
    errors = sorted(jsonschema.Draft4Validator(schema).iter_errors(log), key=str)
    for e in errors:
        print("%s: %s" % ("/".join(map(str, e.absolute_path)), e.message), file=sys.stderr)
    if errors:
        fail("%d schema errors in the SARIF report" % len(errors))
    if not log["runs"][0]["results"]:
        fail("the SARIF report holds no results: nothing was checked")


def check_junit_schema(path, schemas):
    run = subprocess.run(["xmllint", "--noout", "--schema", schema_file(schemas, JUNIT_SCHEMA), path],
                         capture_output=True, text=True)
    if run.returncode != 0:
        fail("the JUnit report does not validate:\n" + run.stderr)


def check_sarif_validator(path, work, validator):
    if not os.path.isfile(validator):
        fail("the SARIF validator %s is not installed" % validator)
    os.chmod(validator, os.stat(validator).st_mode | stat.S_IXUSR)
    findings = os.path.join(work, "findings.sarif")
    env = dict(os.environ, DOTNET_SYSTEM_GLOBALIZATION_INVARIANT="1", DOTNET_CLI_TELEMETRY_OPTOUT="1")
    run = subprocess.run([validator, "validate", "--output", findings, path],
                         capture_output=True, text=True, env=env)
    print(run.stdout)
    if run.returncode != 0 or not os.path.isfile(findings):
        fail("the SARIF validator did not run:\n" + run.stderr)
    with open(findings, encoding="utf-8-sig") as f:
        results = json.load(f)["runs"][0].get("results", [])
    errors = [r for r in results if r.get("level", "warning") == "error"]
    for r in errors:
        print("%s: %s" % (r.get("ruleId"), r["message"].get("text", r["message"])), file=sys.stderr)
    if errors:
        fail("%d errors from the SARIF validator" % len(errors))


def main():
    if len(sys.argv) < 5:
        fail("usage: check_reports.py EVTCUS SOURCE_DIR SCHEMA_DIR sarif-schema|junit-schema|sarif-validator [VALIDATOR]")
    evtcus, source, schemas, what = sys.argv[1:5]
    with tempfile.TemporaryDirectory(prefix="evtcus-reports-") as work:
        make_fleet(source, work)
        if what == "sarif-schema":
            check_sarif_schema(report(evtcus, source, work, "sarif"), schemas)
        elif what == "junit-schema":
            check_junit_schema(report(evtcus, source, work, "junit"), schemas)
        elif what == "sarif-validator":
            check_sarif_validator(report(evtcus, source, work, "sarif"), work, sys.argv[5])
        else:
            fail("unknown check " + what)


if __name__ == "__main__":
    main()
