#!/usr/bin/python3
"""The module tervok_install run as Ansible runs a module (its arguments in a
JSON file, its result as JSON on standard output) against the real
installer on throwaway sandboxes. Each row of CASES prepares a prefix, runs
the module once and compares the result's fields with the row's.

Usage: module_test.py SETUP_EXE SAMPLE_EXE COLLECTION_DIR
"""
import fcntl
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

MODULE = "plugins/modules/tervok_install.py"
BUSY = "Na tym prefiksie trwa inna instalacja lub odinstalowanie (proces 1: GstarCAD"


def fail(text):
    sys.exit("FAIL: " + text)


class Machine(object):
    """A sample machine in its own sandbox, with the sample medium."""

    def __init__(self, scratch, name, setup, sample):
        self.prefix = os.path.join(scratch, name, "prefix")
        self.medium = os.path.join(scratch, name, "medium")
        self.log = os.path.join(scratch, name, "tervok.log")
        env = dict(os.environ, WINEPREFIX=self.prefix)
        subprocess.run([sample, self.medium, setup], env=env, check=True, stdout=subprocess.DEVNULL)

    def install(self, *args):
        env = dict(os.environ, WINEPREFIX=self.prefix)
        env.pop("DISPLAY", None)
        p = subprocess.run([os.path.join(self.medium, "tervok-setup"), "3", "/VERYSILENT", "/RELEASE=2024"] + list(args),
                           cwd=self.medium, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if p.returncode != 0:
            fail("installing on %s ended with %d: %s" % (self.prefix, p.returncode, p.stderr))

    def hold_lock(self):
        """Holds the installation lock as a running installation does (an
        open file description lock on the whole file) until the returned
        descriptor is closed."""
        fd = os.open(os.path.join(self.prefix, "tervok-install.lock"), os.O_RDWR | os.O_CREAT, 0o644)
        os.write(fd, b"proces 1: GstarCAD, folder C:\\test\\")
        f_ofd_setlk = 37
        fcntl.fcntl(fd, f_ofd_setlk, struct.pack("hhqqi4x", fcntl.F_WRLCK, 0, 0, 0, 0))
        return fd


def run_module(collection, args, check=False, scratch=None):
    path = os.path.join(scratch, "args.json")
    module_args = dict(args)
    if check:
        module_args["_ansible_check_mode"] = True
    module_args["_ansible_tmpdir"] = tempfile.mkdtemp(dir=scratch)
    with open(path, "w") as f:
        json.dump({"ANSIBLE_MODULE_ARGS": module_args}, f)
    env = dict(os.environ)
    env.pop("WINEPREFIX", None)
    env.pop("DISPLAY", None)
    p = subprocess.run(["/usr/bin/python3", os.path.join(collection, MODULE), path], env=env,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        return json.loads(p.stdout)
    except ValueError:
        fail("the module printed no JSON (exit %d): %s %s" % (p.returncode, p.stdout, p.stderr))


def main():
    setup, sample, collection = (os.path.abspath(a) for a in sys.argv[1:4])
    scratch = tempfile.mkdtemp(prefix="tervok-module-")
    failures = []
    try:
        def base(m, **extra):
            args = dict(prefix=m.prefix, medium=m.medium, cad_program="gstarcad", release="2024", log=m.log)
            args.update(extra)
            return args

        # name, preparation, arguments, check mode, expected fields, expected text in msg
        def fresh(m):
            pass

        def installed(m):
            m.install()

        def held(m):
            m.held = m.hold_lock()

        def newer(m):
            m.install()
            hive = os.path.join(m.prefix, "system.reg")
            text = open(hive, encoding="utf-8").read().replace('"Ver"="17.25.04.2"', '"Ver"="17.99.01.1"')
            open(hive, "w", encoding="utf-8").write(text)

        def by_earlier_installer(m):
            m.install()
            folder = os.path.join(m.prefix, "tervok-records")
            for entry in os.listdir(folder):
                path = os.path.join(folder, entry)
                record = json.load(open(path, encoding="utf-8"))
                record["program"]["version"] = "17.24.01.1"
                json.dump(record, open(path, "w", encoding="utf-8"))

        cases = [
            ("present installs", fresh, {}, False,
             dict(changed=True, rc=0, failed=None, attempts=2), None),
            ("present on a whole installation changes nothing", installed, {}, False,
             dict(changed=False, rc=0, failed=None, attempts=1), "installed and whole"),
            ("an installation by an earlier installer is installed over", by_earlier_installer, {}, False,
             dict(changed=True, rc=0, failed=None, attempts=2), None),
            ("check mode plans", fresh, {}, True,
             dict(changed=True, rc=0, failed=None, attempts=2), None),
            ("another installation: retried, then failed", held, dict(lock_retries=2, lock_delay=0), False,
             dict(failed=True, rc=3, attempts=3), BUSY),
            ("a newer version is not waited for", newer, dict(lock_retries=5, lock_delay=0), False,
             dict(failed=True, rc=3, attempts=2), None),
            # Ansible fails any result whose rc is not 0: nothing to remove
            # is no failure, so the installer's 7 is only in installer_rc.
            ("absent on a machine without it", fresh, dict(state="absent"), False,
             dict(changed=False, rc=0, installer_rc=7, failed=None, attempts=1), "not installed"),
            ("absent in check mode on a machine without it", fresh, dict(state="absent"), True,
             dict(changed=False, rc=0, installer_rc=7, failed=None, attempts=1), "not installed"),
            ("absent in check mode", installed, dict(state="absent"), True,
             dict(changed=True, rc=0, failed=None, attempts=1), "would be removed"),
            ("absent uninstalls", installed, dict(state="absent"), False,
             dict(changed=True, rc=0, failed=None, attempts=1), None),
            ("verified on a whole installation", installed, dict(state="verified"), False,
             dict(changed=False, rc=0, failed=None, attempts=1), "installed and whole"),
            ("verified without an installation fails", fresh, dict(state="verified"), False,
             dict(failed=True, rc=7, installer_rc=7, attempts=1), "exit code 7"),
        ]
        for n, (name, prepare, extra, check, fields, text) in enumerate(cases):
            m = Machine(scratch, "m%d" % n, setup, sample)
            prepare(m)
            result = run_module(collection, base(m, **extra), check=check, scratch=scratch)
            for key, want in fields.items():
                if result.get(key) != want:
                    failures.append("%s: %s is %r, expected %r (%s)" % (name, key, result.get(key), want,
                                                                      result.get("msg")))
            if text and text not in result.get("msg", ""):
                failures.append("%s: the message %r lacks %r" % (name, result.get("msg"), text))
            if result.get("failed") and result.get("log") != m.log:
                failures.append("%s: a failure names the log %r" % (name, result.get("log")))
            if getattr(m, "held", None) is not None:
                os.close(m.held)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if failures:
        fail("\n".join(failures))
    print("tervok_install: %d cases as expected" % len(cases))


if __name__ == "__main__":
    main()
