#!/usr/bin/python3
"""The module's documentation against its code, as Ansible's own
validate-modules checks it where it has no network for its virtual
environment: ansible-doc renders the module (a broken DOCUMENTATION,
EXAMPLES or RETURN block fails it), and every option the module takes
is documented with the same type, choices and default, and nothing more.
The examples parse and name only documented options.

Usage: module_doc_test.py COLLECTION_DIR
"""
import ast
import os
import shutil
import subprocess
import sys
import tempfile

import yaml

IN_CI = os.environ.get("CI") == "true"
FQCN = "velmark.tervok.tervok_install"


def fail(text):
    sys.exit("FAIL: " + text)


def blocks(path):
    tree = ast.parse(open(path, encoding="utf-8").read())
    found = {}
    for node in tree.body:
        if isinstance(node, ast.Assign) and isinstance(node.targets[0], ast.Name):
            name = node.targets[0].id
            if name in ("DOCUMENTATION", "EXAMPLES", "RETURN"):
                found[name] = yaml.safe_load(node.value.value)
    return found


def main():
    collection = os.path.abspath(sys.argv[1])
    module_path = os.path.join(collection, "plugins", "modules", "tervok_install.py")
    if not shutil.which("ansible-doc"):
        if IN_CI:
            fail("ansible-doc is missing under CI")
        print("skipped: ansible-doc is not installed")
        sys.exit(77)

    scratch = tempfile.mkdtemp(prefix="tervok-doc-")
    try:
        root = os.path.join(scratch, "ansible_collections", "velmark")
        os.makedirs(root)
        os.symlink(collection, os.path.join(root, "tervok"))
        env = dict(os.environ, ANSIBLE_COLLECTIONS_PATH=scratch, ANSIBLE_HOME=os.path.join(scratch, "home"))
        for argv in (["ansible-doc", FQCN], ["ansible-doc", "-t", "role", "velmark.tervok.tervok"]):
            p = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            if p.returncode != 0 or "ERROR" in p.stderr:
                fail("%s ended with %d: %s" % (" ".join(argv), p.returncode, p.stderr))
        p = subprocess.run(["ansible-doc", "--json", FQCN], env=env, stdout=subprocess.PIPE, text=True)
        rendered = yaml.safe_load(p.stdout)[FQCN]
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    docs = blocks(module_path)
    for name in ("DOCUMENTATION", "EXAMPLES", "RETURN"):
        if name not in docs:
            fail("the module has no %s block" % name)
    if rendered["doc"]["module"] != "tervok_install":
        fail("ansible-doc renders the module as %r" % rendered["doc"]["module"])

    sys.path.insert(0, os.path.dirname(module_path))
    import tervok_install  # noqa: E402

    coded = tervok_install.OPTIONS
    options = docs["DOCUMENTATION"]["options"]
    if sorted(coded) != sorted(options):
        fail("options in the code %s, documented %s" % (sorted(coded), sorted(options)))
    for name, code in coded.items():
        doc = options[name]
        if doc.get("type", "str") != code.get("type", "str"):
            fail("%s: type %r in the code, %r documented" % (name, code.get("type"), doc.get("type")))
        if doc.get("choices") != code.get("choices"):
            fail("%s: choices %r in the code, %r documented" % (name, code.get("choices"), doc.get("choices")))
        if doc.get("default") != code.get("default"):
            fail("%s: default %r in the code, %r documented" % (name, code.get("default"), doc.get("default")))
        if not doc.get("description"):
            fail("%s is not described" % name)

    for example in docs["EXAMPLES"]:
        args = example[FQCN]
        unknown = sorted(set(args) - set(options))
        if unknown:
            fail("the example %r uses undocumented options %s" % (example["name"], unknown))
        for key, value in args.items():
            choices = options[key].get("choices")
            if choices and value not in choices:
                fail("the example %r gives %s=%r outside %s" % (example["name"], key, value, choices))
    for name, value in docs["RETURN"].items():
        if not value.get("description") or not value.get("returned") or not value.get("type"):
            fail("the return value %s lacks a description, returned or type" % name)
    print("tervok_install: ansible-doc renders it; %d options and %d return values documented as coded"
          % (len(options), len(docs["RETURN"])))


if __name__ == "__main__":
    main()
