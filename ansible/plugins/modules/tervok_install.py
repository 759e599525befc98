#!/usr/bin/python3
# -*- coding: utf-8 -*-
# Copyright 2026 Velmark
# Distributed with the Tervo_K V17 add-on under the terms of its licence agreement.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: tervok_install
short_description: Install, check and remove the Tervo_K V17 CAD add-on in a Wine prefix
version_added: "17.25.4"
description:
  - Runs the add-on's own installer, C(tervok-setup), unattended on the workstation and reads the
    JSON report it writes (C(/REPORT)) instead of its Polish log.
  - With I(state=present) the module first asks the installer whether the same version is
    installed and whole (C(/VERIFY)); then nothing runs and C(changed) is false. Otherwise it
    installs with C(/VERYSILENT).
  - In check mode nothing is written on the workstation. I(state=present) runs the installation
    with every write going into an overlay (C(/PLAN)) and returns what it would write;
    I(state=absent) says whether there is an installation to remove.
  - The installer of the medium (C(tervok-setup) in I(medium)) runs when the medium has one, else
    the C(tervok-setup) installed on the workstation (the Debian package C(tervok) puts it in
    C(/usr/bin)).
  - One installation runs on a prefix at a time. An installer that finds another one running on
    the same prefix ends with exit code 3; the module then waits I(lock_delay) seconds and tries
    again, I(lock_retries) times, before it fails.
options:
  state:
    description:
      - C(present) installs the add-on unless the same version is installed and whole.
      - C(absent) removes the installation (C(/UNINSTALL)); what the user or the CAD program
        changed since is left as it is and returned in C(left_as_is).
      - C(verified) checks the installation (C(/VERIFY)) and fails naming each difference.
    type: str
    choices: [present, absent, verified]
    default: present
  prefix:
    description:
      - The Wine prefix to work on (C(WINEPREFIX) of the installer).
      - Unset, the installer's embedded sandbox of the remote user
        (C($XDG_DATA_HOME/tervok/sandbox)).
    type: path
  medium:
    description:
      - The folder of the installation medium, holding its folders, archives and usually its own
        C(tervok-setup).
      - Required with I(state=present).
    type: path
  cad_program:
    description:
      - The CAD program the add-on is installed into.
      - Required with I(state=present). With C(absent) and C(verified), together with I(release)
        it names the installation; without both, the one installation of the prefix is meant.
    type: str
    choices: [autocad, autocad_lt, bricscad, gstarcad, zwcad]
  release:
    description:
      - The CAD program's release as the installer's C(/RELEASE) takes it, for example C(2024) for
        AutoCAD and GstarCAD, C(V24) for Bricscad.
    type: str
  owner:
    description:
      - The owner of the licence; unset, the name the installer proposes.
    type: str
  cad_dir:
    description:
      - The CAD program's folder, a Windows path (C(C:\Program Files\...)) or a host path that a
        drive of the prefix reaches; unset, the folder the CAD program registered.
    type: str
  force:
    description:
      - Install over a newer installed version.
    type: bool
    default: false
  reinstall_all:
    description:
      - Copy every file again, also those already in place.
    type: bool
    default: false
  backup:
    description:
      - Whether the installer backs up the folder of an earlier installation before it installs
        over it.
    type: bool
    default: true
  log:
    description:
      - The installer's log file on the workstation (C(/LOG)); an earlier log there is replaced.
      - Unset, C(~/.cache/tervok/tervok-setup.log) of the remote user.
    type: path
  lock_retries:
    description:
      - How many more times to run the installer when another installation holds the prefix.
    type: int
    default: 10
  lock_delay:
    description:
      - Seconds to wait before each such retry.
    type: float
    default: 5
notes:
  - Needs no display, as every run is unattended.
  - Supports C(--diff) with C(--check) for I(state=present) (the files and registry values the
    installation would write).
requirements:
  - C(tervok-setup) of Tervo_K V17 on the medium or on the workstation's C(PATH).
author:
  - Velmark (@velmark)
"""

EXAMPLES = r"""
- name: Install the add-on into GstarCAD 2024 of the user's sandbox
  velmark.tervok.tervok_install:
    medium: /srv/tervok/medium
    cad_program: gstarcad
    release: "2024"

- name: Install into AutoCAD 2024 of a Wine prefix, with the owner's name
  velmark.tervok.tervok_install:
    prefix: /home/anna/.wine
    medium: /srv/tervok/medium
    cad_program: autocad
    release: "2024"
    owner: Biuro Projektowe Nowak
    log: /var/log/tervok/anna.log

- name: Fail when the installation is no longer whole
  velmark.tervok.tervok_install:
    prefix: /home/anna/.wine
    cad_program: autocad
    release: "2024"
    state: verified

- name: Remove the add-on again
  velmark.tervok.tervok_install:
    prefix: /home/anna/.wine
    cad_program: autocad
    release: "2024"
    state: absent
"""

RETURN = r"""
rc:
  description:
    - The exit code of the installer's last run (see C(man tervok-setup)) when the task fails or the
      installer ended with 0.
    - Ansible counts any result with another C(rc) as failed, so a task that succeeds although the
      installer ended otherwise (C(state=absent) where nothing is installed, exit code 7) returns 0
      here and the installer's code in I(installer_rc).
  returned: always
  type: int
  sample: 0
installer_rc:
  description: The exit code of the installer's last run, whatever the task's outcome.
  returned: always
  type: int
  sample: 7
msg:
  description: The installer's own message of its last run (Polish), or what the module did.
  returned: always
  type: str
installation:
  description: The name of the installation (its uninstall entry), when one is known.
  returned: when known
  type: str
  sample: Tervo_K V17 GstarCAD 2024 x64
log:
  description: The installer's log file of its last run.
  returned: always
  type: str
report:
  description: The installer's JSON report of its last run (its schema ships with the installer).
  returned: when the installer ran
  type: dict
files_installed:
  description: The files the installation installed (or would install, in check mode).
  returned: state=present, when the installer installed or planned
  type: list
  elements: str
files_written:
  description: The other files the installation wrote (or would write).
  returned: state=present, when the installer installed or planned
  type: list
  elements: str
registry_values:
  description: The registry values written (or that would be written), as C(root\key\name=data).
  returned: state=present, when the installer installed or planned
  type: list
  elements: str
differences:
  description: What C(/VERIFY) found different from what was installed.
  returned: state=verified or present, when the installation was not whole
  type: list
  elements: dict
undone:
  description: What the uninstall removed or put back.
  returned: state=absent, when the installer uninstalled
  type: list
  elements: dict
left_as_is:
  description: What the run left as it was, and why.
  returned: when the installer reported any
  type: list
  elements: dict
attempts:
  description: How many times the installer was started for the state (more than one after waiting
    for another installation on the prefix).
  returned: always
  type: int
"""

import json
import os
import time

from ansible.module_utils.basic import AnsibleModule

# The installer's ENV argument for each CAD program.
CAD_PROGRAMS = {
    "autocad": 0,
    "autocad_lt": 1,
    "bricscad": 2,
    "gstarcad": 3,
    "zwcad": 4,
}

# Exit codes of tervok-setup.
EXIT_OK = 0
EXIT_NOT_READY = 3
EXIT_DIFFERS = 6
EXIT_NOT_INSTALLED = 7

# What the installer's message says when another installation or uninstall
# holds the prefix (its other exit-3 reasons are not worth waiting for).
BUSY_MARK = "trwa inna instalacja"


class Installer(object):
    """Runs tervok-setup for one task and keeps what its last run said."""

    def __init__(self, module):
        self.module = module
        self.params = module.params
        self.program = self._find_program()
        self.log = self.params["log"] or os.path.join(
            os.path.expanduser("~"), ".cache", "tervok", "tervok-setup.log")
        self.attempts = 0
        self.runs = 0

    def _find_program(self):
        medium = self.params["medium"]
        if medium:
            own = os.path.join(medium, "tervok-setup")
            if os.path.isfile(own) and os.access(own, os.X_OK):
                return own
        return self.module.get_bin_path("tervok-setup", required=True)

    def _selection(self):
        """ENV and /RELEASE when the task names them."""
        args = []
        if self.params["cad_program"] is not None:
            args.append(str(CAD_PROGRAMS[self.params["cad_program"]]))
        if self.params["release"] is not None:
            args.append("/RELEASE=" + self.params["release"])
        return args

    def install_args(self):
        """The installation's switches beside ENV and /RELEASE."""
        p = self.params
        args = []
        if p["medium"]:
            args.append("/MEDIUM=" + p["medium"])
        if p["owner"] is not None:
            args.append("/OWNER=" + p["owner"])
        if p["cad_dir"] is not None:
            args.append("/DIR=" + p["cad_dir"])
        if p["force"]:
            args.append("/FORCE")
        if p["reinstall_all"]:
            args.append("/REINSTALLALL")
        args.append("/BACKUP=" + ("YES" if p["backup"] else "NO"))
        return args

    def run(self, mode_args, selection=True):
        """Runs the installer until it is not held off by another
        installation (or the retries are spent); returns (rc, report,
        stdout, stderr)."""
        retries = self.params["lock_retries"]
        while True:
            rc, report, out, err = self._run_once(mode_args, selection)
            if rc != EXIT_NOT_READY or retries <= 0 or BUSY_MARK not in self.message(report, out, err):
                return rc, report, out, err
            retries -= 1
            time.sleep(self.params["lock_delay"])

    def _run_once(self, mode_args, selection):
        self.attempts += 1
        self.runs += 1
        report_path = os.path.join(self.module.tmpdir, "report-%d.json" % self.runs)
        log_dir = os.path.dirname(self.log)
        if log_dir and not os.path.isdir(log_dir):
            os.makedirs(log_dir, mode=0o700)
        argv = [self.program]
        if selection:
            argv += self._selection()
        argv += mode_args + ["/LOG=" + self.log, "/REPORT=" + report_path]
        env = {"WINEPREFIX": self.params["prefix"] or ""}
        rc, out, err = self.module.run_command(argv, environ_update=env, cwd=self.module.tmpdir)
        report = None
        if os.path.exists(report_path):
            try:
                with open(report_path, "r", encoding="utf-8") as f:
                    report = json.load(f)
            except ValueError:
                report = None
        return rc, report, out, err

    @staticmethod
    def message(report, out, err):
        """The installer's own message: its report's, else what it printed."""
        if report and report.get("outcome", {}).get("message"):
            return report["outcome"]["message"]
        text = (err or "").strip() or (out or "").strip()
        return text

    def fail(self, rc, report, out, err, what):
        result = self.result(rc, report, failing=True)
        message = self.message(report, out, err)
        result.update(
            msg="%s: tervok-setup ended with exit code %d: %s" % (what, rc, message),
            stdout=out,
            stderr=err,
        )
        self.module.fail_json(**result)

    def result(self, rc, report, failing=False):
        result = dict(rc=rc if failing else 0, installer_rc=rc, log=self.log, attempts=self.attempts,
                      changed=False)
        if report is not None:
            result["report"] = report
            if report.get("installation"):
                result["installation"] = report["installation"]
            if report.get("leftAsIs"):
                result["left_as_is"] = report["leftAsIs"]
            if report.get("differences"):
                result["differences"] = report["differences"]
            if report.get("undone") is not None:
                result["undone"] = report["undone"]
        return result


def prefix_dir(params):
    """The prefix the installer works on, as it finds it."""
    if params["prefix"]:
        return params["prefix"]
    data = os.environ.get("XDG_DATA_HOME") or os.path.join(os.path.expanduser("~"), ".local", "share")
    return os.path.join(data, "tervok", "sandbox")


def recorded_version(params, name):
    """The version of the installer that made the installation `name`, as
    its record in the prefix's folder tervok-records says; None when no
    record names it (an installation made before records were kept)."""
    folder = os.path.join(prefix_dir(params), "tervok-records")
    try:
        entries = sorted(os.listdir(folder))
    except OSError:
        return None
    for entry in entries:
        if not entry.endswith(".json"):
            continue
        record = record_head(os.path.join(folder, entry))
        if isinstance(record, dict) and str(record.get("name", "")).lower() == name.lower():
            return (record.get("program") or {}).get("version")
    return None


def record_head(path):
    """The members of a record before its plan and changes (its format,
    program and name), which the installer writes first: a record lists
    every installed file, megabytes for a large installation, and only its
    head is needed here. A document laid out otherwise is read whole; None
    when it cannot be read."""
    try:
        with open(path, "r", encoding="utf-8") as f:
            head = f.read(65536)
            at = head.find(',"plan":')
            if at >= 0:
                try:
                    return json.loads(head[:at] + "}")
                except ValueError:
                    pass
            return json.loads(head + f.read())
    except (OSError, ValueError, UnicodeDecodeError):
        return None


def written(report):
    """What an installation's (or a plan's) report says it wrote."""
    files = [f["path"] for f in report.get("filesInstalled") or []]
    others = list(report.get("filesWritten") or [])
    if report.get("shortcut") and report["shortcut"] not in others:
        others.append(report["shortcut"])
    values = []
    for v in report.get("registryValues") or []:
        data = v.get("data")
        values.append("%s\\%s\\%s=%s" % (v["root"], v["key"], v["name"], "" if data is None else data))
    return files, others, values


def difference_text(d):
    return "%s %s: %s" % (d.get("what", ""), d.get("item", ""), d.get("reason", ""))


def ensure_present(module, installer):
    rc, report, out, err = installer.run(["/VERIFY"])
    if rc == EXIT_OK and report is not None:
        # Whole, but made by another version of the installer than the
        # medium's: that version is installed over it.
        installed = recorded_version(module.params, report.get("installation") or "")
        if installed is None or installed == report.get("program", {}).get("version"):
            result = installer.result(rc, report)
            result["msg"] = "Tervo_K V17 is installed and whole"
            module.exit_json(**result)
    elif rc not in (EXIT_DIFFERS, EXIT_NOT_INSTALLED):
        installer.fail(rc, report, out, err, "checking the installation")
    differences = (report or {}).get("differences") or []

    mode = ["/PLAN"] if module.check_mode else ["/VERYSILENT"]
    rc, report, out, err = installer.run(mode + installer.install_args())
    if rc != EXIT_OK or report is None:
        installer.fail(rc, report, out, err, "planning the installation" if module.check_mode else "installing")
    result = installer.result(rc, report)
    files, others, values = written(report)
    result.update(files_installed=files, files_written=others, registry_values=values)
    if differences:
        result["differences"] = differences
    result["changed"] = bool(files or others or values)
    result["msg"] = installer.message(report, out, err) or "installed"
    if module._diff:
        result["diff"] = dict(
            before_header="%s (before)" % (module.params["prefix"] or "sandbox"),
            after_header="%s (Tervo_K V17 installed)" % (module.params["prefix"] or "sandbox"),
            before="".join("differs: %s\n" % difference_text(d) for d in differences),
            after="".join("%s\n" % line for line in files + others + values),
        )
    module.exit_json(**result)


def ensure_absent(module, installer):
    if module.check_mode:
        rc, report, out, err = installer.run(["/VERIFY"])
        if rc == EXIT_NOT_INSTALLED:
            result = installer.result(rc, report)
            result["msg"] = "Tervo_K V17 is not installed"
            module.exit_json(**result)
        if rc not in (EXIT_OK, EXIT_DIFFERS):
            installer.fail(rc, report, out, err, "looking for the installation")
        result = installer.result(rc, report)
        result.update(changed=True, msg="the installation would be removed")
        module.exit_json(**result)

    rc, report, out, err = installer.run(["/UNINSTALL", "/VERYSILENT"])
    if rc == EXIT_NOT_INSTALLED:
        result = installer.result(rc, report)
        result["msg"] = "Tervo_K V17 is not installed"
        module.exit_json(**result)
    if rc != EXIT_OK:
        installer.fail(rc, report, out, err, "uninstalling")
    result = installer.result(rc, report)
    result.update(changed=True, msg=installer.message(report, out, err) or "uninstalled")
    module.exit_json(**result)


def ensure_verified(module, installer):
    rc, report, out, err = installer.run(["/VERIFY"])
    if rc == EXIT_OK:
        result = installer.result(rc, report)
        result["msg"] = "Tervo_K V17 is installed and whole"
        module.exit_json(**result)
    if rc == EXIT_DIFFERS:
        result = installer.result(rc, report, failing=True)
        differences = (report or {}).get("differences") or []
        names = "; ".join(difference_text(d) for d in differences) or installer.message(report, out, err)
        result.update(msg="the installation is not whole: " + names, stdout=out, stderr=err)
        module.fail_json(**result)
    installer.fail(rc, report, out, err, "checking the installation")


# The options, as DOCUMENTATION describes them.
OPTIONS = dict(
    state=dict(type="str", default="present", choices=["present", "absent", "verified"]),
    prefix=dict(type="path"),
    medium=dict(type="path"),
    cad_program=dict(type="str", choices=sorted(CAD_PROGRAMS)),
    release=dict(type="str"),
    owner=dict(type="str"),
    cad_dir=dict(type="str"),
    force=dict(type="bool", default=False),
    reinstall_all=dict(type="bool", default=False),
    backup=dict(type="bool", default=True),
    log=dict(type="path"),
    lock_retries=dict(type="int", default=10),
    lock_delay=dict(type="float", default=5),
)


def main():
    module = AnsibleModule(
        argument_spec=OPTIONS,
        required_if=[("state", "present", ("medium", "cad_program", "release"))],
        required_together=[("cad_program", "release")],
        supports_check_mode=True,
    )
    if module.params["lock_retries"] < 0:
        module.fail_json(msg="lock_retries must not be negative")
    installer = Installer(module)
    state = module.params["state"]
    if state == "present":
        ensure_present(module, installer)
    elif state == "absent":
        ensure_absent(module, installer)
    else:
        ensure_verified(module, installer)


if __name__ == "__main__":
    main()
