#!/usr/bin/python3
"""The idempotence of a rollout: the three-host playbook of the rollout test
(a Polish sandbox with GstarCAD, a real Wine prefix with AutoCAD, a sandbox
holding an older installation with Bricscad), run on a machine where the
add-on is not installed and then again at once. Prints, for each of ROUNDS
rounds (an uninstall between them, not timed), the wall time of both runs,
and whether the second run wrote anything: a file whose bytes, mode or
modification time changed, or a hive file touched. Ends with the medians
and their ratio (the goal: the second run at most a third of the first).

Usage: bench_rollout.py SETUP_EXE SAMPLE_EXE COLLECTION_DIR [ROUNDS]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "ansible"))
import rollout_test as rt  # noqa: E402


def timed(rollout, state):
    start = time.monotonic()
    rc, out = rollout.playbook(state)
    took = time.monotonic() - start
    if rc != 0:
        rt.fail("the %s run ended with %d: %s" % (state, rc, out.get("stats")))
    return took, rollout.results(out)


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    setup, sample, collection = (os.path.abspath(a) for a in sys.argv[1:4])
    rounds = int(sys.argv[4]) if len(sys.argv) == 5 else 3
    scratch = tempfile.mkdtemp(prefix="tervok-bench-rollout-")
    try:
        r = rt.Rollout(scratch, setup, sample, collection)
        r.prepare()
        first, second = [], []
        for n in range(rounds):
            if n > 0:
                timed(r, "absent")
            t1, results = timed(r, "present")
            if not all(results[h].get("changed") for h in rt.HOSTS):
                rt.fail("round %d: the first run did not install on every host" % (n + 1))
            states = {h: rt.tree_state(r.prefix[h]) for h in rt.HOSTS}
            t2, results = timed(r, "present")
            changed = [h for h in rt.HOSTS if results[h].get("changed")]
            written = [h for h in rt.HOSTS if rt.tree_state(r.prefix[h]) != states[h]]
            first.append(t1)
            second.append(t2)
            print("round %d: first run %.2f s, second run %.2f s (%.2f); changed %s, written %s"
                  % (n + 1, t1, t2, t2 / t1, changed or "none", written or "none"))
        m1, m2 = statistics.median(first), statistics.median(second)
        print("median: first run %.2f s, second run %.2f s, ratio %.2f (goal at most 0.33)" % (m1, m2, m2 / m1))
    finally:
        if shutil.which("wineserver"):
            subprocess.run(["wineserver", "-k"], env=rt.wine_env(os.path.join(scratch, "prefix-wine")),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
