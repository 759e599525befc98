#!/usr/bin/python3
"""The rollout as an office runs it: ansible-playbook with the collection's
role against three workstations on this machine (local connection), each
with its own prefix:

- polski: the embedded sandbox's template (Polish), GstarCAD 2024;
- wine: a real Wine prefix made by wineboot under C.UTF-8, AutoCAD 2024;
- starsza: a sandbox that already holds an installation whose recorded
  version is older, Bricscad V24.

What it asserts, from the JSON callback's output:
1. the first run changes all three;
2. the second run changes none and writes nothing (no file of any prefix
   gets another modification time or other bytes);
3. state=absent changes all three and restores each prefix as it was
   before the add-on came (drive_c byte for byte, the hives value for value
   outside key timestamps), but for the backup copy of the older
   installation's folder, which is kept and listed; a second state=absent
   succeeds on all three without a change and writes nothing;
4. --check afterwards reports a change on all three and writes nothing
   (each prefix hashed before and after);
5. with the medium of one host missing, that host fails with the
   installer's own message, exit code and log while the other two succeed.

Usage: rollout_test.py SETUP_EXE SAMPLE_EXE COLLECTION_DIR
Exit 77 (skipped) when ansible-playbook or Wine is missing outside CI;
under CI=true that is a failure.
"""
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
HOSTS = ("polski", "wine", "starsza")
IN_CI = os.environ.get("CI") == "true"


def need(tool):
    if shutil.which(tool):
        return
    if IN_CI:
        sys.exit("FAIL: %s is missing under CI" % tool)
    print("skipped: %s is not installed" % tool)
    sys.exit(SKIP)


def fail(text):
    sys.exit("FAIL: " + text)


def run(argv, env=None, check=True):
    p = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if check and p.returncode != 0:
        fail("%s ended with %d:\n%s\n%s" % (argv, p.returncode, p.stdout, p.stderr))
    return p


def wine_env(prefix):
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
               LANG="C.UTF-8", LC_ALL="C.UTF-8")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def tree_state(prefix):
    """Every entry of the prefix: its kind, mode, bytes' hash and
    modification time (ns), by relative path."""
    state = {}
    for root, dirs, files in os.walk(prefix):
        for name in dirs + files:
            path = os.path.join(root, name)
            rel = os.path.relpath(path, prefix)
            st = os.lstat(path)
            if os.path.islink(path):
                state[rel] = ("link", os.readlink(path))
            elif os.path.isdir(path):
                state[rel] = ("dir", st.st_mode)
            else:
                with open(path, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
                state[rel] = ("file", st.st_mode, digest, st.st_mtime_ns)
    return state


def without_times(state):
    return {k: v[:3] if v[0] == "file" else v for k, v in state.items()}


HIVES = ("system.reg", "user.reg", "userdef.reg")


def hive_values(path):
    """A Wine registry file as {key: sorted value lines}, without the key
    timestamps, the #time lines and the header."""
    keys = {}
    current = None
    pending = ""
    with open(path, "r", encoding="utf-8", errors="surrogateescape") as f:
        for raw in f:
            line = pending + raw.rstrip("\n")
            pending = ""
            if line.endswith("\\") and current is not None and not line.startswith("["):
                pending = line[:-1]
                continue
            if line.startswith("["):
                m = re.match(r"^\[(.*)\](?: \d+)?$", line)
                current = m.group(1).lower() if m else line
                keys.setdefault(current, [])
            elif current is not None and line and not line.startswith("#time=") and not line.startswith(";"):
                keys[current].append(line)
    return {k: sorted(v) for k, v in keys.items()}


def drive_and_hives(prefix):
    """What an uninstall must give back: drive_c's files byte for byte and
    the hives' values (key timestamps aside)."""
    files = {k: v for k, v in without_times(tree_state(prefix)).items()
             if k.startswith("drive_c" + os.sep) or k == "drive_c"}
    hives = {h: hive_values(os.path.join(prefix, h)) for h in HIVES if os.path.exists(os.path.join(prefix, h))}
    return files, hives


def compare(before, after, host, kept=()):
    """`kept`: folders (relative to the prefix) the uninstall listed as
    left for the user; what lies in them is not compared."""
    files_b, hives_b = before
    files_a, hives_a = after
    files_a = {k: v for k, v in files_a.items()
               if not any(k == f or k.startswith(f + os.sep) for f in kept)}
    if files_b != files_a:
        gone = sorted(set(files_b) - set(files_a))[:10]
        new = sorted(set(files_a) - set(files_b))[:10]
        changed = sorted(k for k in set(files_a) & set(files_b) if files_a[k] != files_b[k])[:10]
        fail("%s: drive_c differs after the uninstall: missing %s, left %s, changed %s" % (host, gone, new, changed))
    for hive in hives_b:
        b, a = hives_b[hive], hives_a.get(hive, {})
        if b != a:
            diff = []
            for k in sorted(set(b) | set(a)):
                if b.get(k) != a.get(k):
                    diff.append("%s: before %s after %s" % (k, b.get(k), a.get(k)))
            fail("%s: %s differs after the uninstall:\n%s" % (host, hive, "\n".join(diff[:10])))


class Rollout(object):
    def __init__(self, scratch, setup, sample, collection):
        self.scratch = scratch
        self.setup = setup
        self.sample = sample
        self.collection = collection
        self.prefix = {h: os.path.join(scratch, "prefix-" + h) for h in HOSTS}
        self.medium = os.path.join(scratch, "medium")
        self.logs = os.path.join(scratch, "logs")
        os.makedirs(self.logs)
        # The collection as Ansible finds an installed one.
        coll_root = os.path.join(scratch, "collections", "ansible_collections", "velmark")
        os.makedirs(coll_root)
        os.symlink(collection, os.path.join(coll_root, "tervok"))
        # tervok-setup as the Debian package installs it: on PATH.
        self.bin = os.path.join(scratch, "bin")
        os.makedirs(self.bin)
        os.symlink(setup, os.path.join(self.bin, "tervok-setup"))

    def prepare(self):
        env = dict(os.environ, WINEPREFIX=self.prefix["polski"])
        run([self.sample, self.medium, self.setup], env=env)
        run([self.sample, os.path.join(self.scratch, "medium-2"), self.setup],
            env=dict(os.environ, WINEPREFIX=self.prefix["starsza"]))
        wine = self.prefix["wine"]
        # wineboot started beside other Wine programs now and then ends at
        # once without making the prefix: a second attempt starts afresh.
        for attempt in range(2):
            if attempt:
                run(["wineserver", "-k"], env=wine_env(wine), check=False)
                run(["timeout", "60", "wineserver", "-w"], env=wine_env(wine), check=False)
                shutil.rmtree(wine, ignore_errors=True)
            booted = run(["timeout", "300", "wineboot", "--init"], env=wine_env(wine), check=False)
            run(["timeout", "120", "wineserver", "-w"], env=wine_env(wine), check=False)
            if os.path.exists(os.path.join(wine, "system.reg")):
                break
        else:
            fail("wineboot made no prefix in %s (twice): %s" % (wine, (booted.stdout + booted.stderr)[-2000:]))
        run([self.sample, os.path.join(self.scratch, "medium-3"), self.setup], env=dict(os.environ, WINEPREFIX=wine))

    def older_installation(self):
        """The third host holds an installation whose product record names
        an older version, as an earlier release of the add-on left it."""
        prefix = self.prefix["starsza"]
        env = dict(os.environ, WINEPREFIX=prefix)
        p = subprocess.run([os.path.join(self.medium, "tervok-setup"), "2", "/VERYSILENT", "/RELEASE=V24"],
                           cwd=self.medium, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if p.returncode != 0:
            fail("the older installation ended with %d: %s" % (p.returncode, p.stderr))
        hive = os.path.join(prefix, "system.reg")
        with open(hive, "r", encoding="utf-8") as f:
            text = f.read()
        older, n = re.subn(r'("Ver"=")17\.25\.04\.2(")', r"\g<1>17.24.01.3\g<2>", text)
        if n != 1:
            fail("the product record's version is not in %s" % hive)
        with open(hive, "w", encoding="utf-8") as f:
            f.write(older)

    def inventory(self, missing_medium=None):
        hosts = {}
        programs = {"polski": ("gstarcad", "2024"), "wine": ("autocad", "2024"), "starsza": ("bricscad", "V24")}
        for h in HOSTS:
            medium = self.medium if h != missing_medium else os.path.join(self.scratch, "no-medium")
            hosts[h] = {
                "ansible_connection": "local",
                "ansible_python_interpreter": "/usr/bin/python3",
                "tervok_prefix": self.prefix[h],
                "tervok_medium": medium,
                "tervok_cad_program": programs[h][0],
                "tervok_release": programs[h][1],
                "tervok_log": os.path.join(self.logs, h + ".log"),
                "tervok_lock_delay": 0.2,
            }
        path = os.path.join(self.scratch, "inventory.json")
        with open(path, "w") as f:
            json.dump({"all": {"hosts": hosts}}, f)
        return path

    def playbook(self, state, check=False, missing_medium=None):
        path = os.path.join(self.scratch, "play.yml")
        with open(path, "w") as f:
            f.write("- hosts: all\n  gather_facts: false\n  roles:\n    - role: velmark.tervok.tervok\n"
                    "      tervok_state: %s\n" % state)
        env = dict(os.environ,
                   ANSIBLE_COLLECTIONS_PATH=os.path.join(self.scratch, "collections"),
                   ANSIBLE_STDOUT_CALLBACK="json",
                   ANSIBLE_HOME=os.path.join(self.scratch, "ansible-home"),
                   ANSIBLE_LOCAL_TEMP=os.path.join(self.scratch, "ansible-tmp"),
                   ANSIBLE_NOCOLOR="1",
                   PATH=self.bin + os.pathsep + os.environ.get("PATH", ""))
        env.pop("WINEPREFIX", None)
        env.pop("DISPLAY", None)
        argv = ["ansible-playbook", "-i", self.inventory(missing_medium), path]
        if check:
            argv.append("--check")
        p = run(argv, env=env, check=False)
        try:
            out = json.loads(p.stdout)
        except ValueError:
            fail("ansible-playbook printed no JSON (exit %d):\n%s\n%s" % (p.returncode, p.stdout, p.stderr))
        return p.returncode, out

    @staticmethod
    def results(out):
        """The module's result per host."""
        found = {}
        for play in out["plays"]:
            for task in play["tasks"]:
                if "Tervo_K V17 is" in task["task"]["name"]:
                    for host, result in task["hosts"].items():
                        found[host] = result
        return found


def expect_hosts(results, what, out=None):
    if sorted(results) != sorted(HOSTS):
        tasks = [t["task"]["name"] for play in (out or {}).get("plays", []) for t in play["tasks"]]
        fail("%s: the module ran on %s, not on every host (tasks %s, recap %s)"
             % (what, sorted(results), tasks, (out or {}).get("stats")))


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    setup, sample, collection = (os.path.abspath(a) for a in sys.argv[1:])
    need("ansible-playbook")
    for tool in ("wine", "wineboot", "wineserver"):
        need(tool)
    scratch = tempfile.mkdtemp(prefix="tervok-rollout-")
    try:
        r = Rollout(scratch, setup, sample, collection)
        r.prepare()
        before = {h: drive_and_hives(r.prefix[h]) for h in HOSTS}
        r.older_installation()

        rc, out = r.playbook("present")
        results = r.results(out)
        expect_hosts(results, "first run", out)
        for h in HOSTS:
            res = results[h]
            if res.get("failed") or not res.get("changed") or res.get("rc") != 0:
                fail("first run, %s: expected an installation, got %s" % (h, json.dumps(res)[:2000]))
            if not res.get("files_installed"):
                fail("first run, %s: no installed files returned" % h)
        if rc != 0:
            fail("first run: ansible-playbook ended with %d" % rc)
        installed = {h: tree_state(r.prefix[h]) for h in HOSTS}

        rc, out = r.playbook("present")
        results = r.results(out)
        expect_hosts(results, "second run")
        for h in HOSTS:
            if results[h].get("changed") or results[h].get("failed"):
                fail("second run, %s: expected no change, got %s" % (h, json.dumps(results[h])[:2000]))
            if tree_state(r.prefix[h]) != installed[h]:
                fail("second run, %s: the prefix was written although nothing changed" % h)
        if out["stats"] != {h: dict(out["stats"][h], changed=0) for h in HOSTS}:
            fail("second run: the recap counts changes: %s" % out["stats"])

        rc, out = r.playbook("absent")
        results = r.results(out)
        expect_hosts(results, "uninstall")
        for h in HOSTS:
            if results[h].get("failed") or not results[h].get("changed"):
                fail("uninstall, %s: expected a change, got %s" % (h, json.dumps(results[h])[:2000]))
            # The host that held an earlier installation keeps the backup
            # copy the second installation made of its folder, listed.
            backups = [e for e in results[h].get("left_as_is") or [] if e.get("what") == "backup"]
            if h == "starsza":
                if len(backups) != 1 or backups[0].get("reason") != "backupKept":
                    fail("uninstall, %s: expected the backup copy listed, got %s" % (h, results[h].get("left_as_is")))
            elif backups:
                fail("uninstall, %s: a backup copy is listed: %s" % (h, backups))
            kept = [os.path.relpath(e["item"], r.prefix[h]) for e in backups]
            compare(before[h], drive_and_hives(r.prefix[h]), h, kept)

        hashed = {h: tree_state(r.prefix[h]) for h in HOSTS}
        rc, out = r.playbook("absent")
        results = r.results(out)
        expect_hosts(results, "second uninstall", out)
        for h in HOSTS:
            res = results[h]
            if res.get("failed") or res.get("changed") or res.get("rc") != 0 or res.get("installer_rc") != 7:
                fail("second uninstall, %s: expected nothing to remove, got %s" % (h, json.dumps(res)[:2000]))
            if tree_state(r.prefix[h]) != hashed[h]:
                fail("second uninstall, %s: the prefix was written" % h)
        if rc != 0:
            fail("second uninstall: ansible-playbook ended with %d: %s" % (rc, out["stats"]))

        rc, out = r.playbook("present", check=True)
        results = r.results(out)
        expect_hosts(results, "check")
        for h in HOSTS:
            if results[h].get("failed") or not results[h].get("changed"):
                fail("check, %s: expected a change to be reported, got %s" % (h, json.dumps(results[h])[:2000]))
            if tree_state(r.prefix[h]) != hashed[h]:
                fail("check, %s: the prefix was written" % h)

        missing = os.path.join(scratch, "no-medium")
        rc, out = r.playbook("present", missing_medium="starsza")
        results = r.results(out)
        expect_hosts(results, "missing medium")
        bad = results["starsza"]
        expected = "Nośnik instalacyjny nie istnieje: " + missing
        if not bad.get("failed") or bad.get("rc") != 1 or expected not in bad.get("msg", ""):
            fail("missing medium: expected a failure naming %r with exit code 1, got %s" % (expected, json.dumps(bad)[:2000]))
        if bad.get("log") != os.path.join(r.logs, "starsza.log"):
            fail("missing medium: the failure names the log %r" % bad.get("log"))
        for h in ("polski", "wine"):
            if results[h].get("failed") or not results[h].get("changed"):
                fail("missing medium, %s: expected an installation, got %s" % (h, json.dumps(results[h])[:2000]))
        if out["stats"]["starsza"]["failures"] != 1 or rc == 0:
            fail("missing medium: the recap does not count the failure: %s (exit %d)" % (out["stats"], rc))
        print("the rollout of three workstations: installed, unchanged, removed, planned, one failure reported")
    finally:
        if shutil.which("wineserver"):
            subprocess.run(["wineserver", "-k"], env=wine_env(os.path.join(scratch, "prefix-wine")),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if os.environ.get("TVK_KEEP_SCRATCH") != "1":
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
