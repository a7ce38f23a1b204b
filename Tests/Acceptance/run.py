#!/usr/bin/python3
"""Runs one acceptance scenario on its own private desktop.

    run.py SCENARIO --velbin PATH --emulator PATH --screenshots DIR [--fault-proxy PATH]

Exit status 0 when the scenario passed, 1 when it failed (a desktop that cannot start is a failure too)."""
import argparse
import importlib
import os
import signal
import sys
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness.session import Failure, Session  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario")
    parser.add_argument("--velbin", required=True)
    parser.add_argument("--emulator", required=True)
    parser.add_argument("--screenshots", required=True)
    parser.add_argument("--fault-proxy", help="velbin-fault-proxy, for session.start_fault_proxy")
    args = parser.parse_args()

    def interrupted(signum, _frame):
        raise SystemExit("stopped by signal %d" % signum)
    signal.signal(signal.SIGTERM, interrupted)
    signal.signal(signal.SIGINT, interrupted)

    module = importlib.import_module("scenarios." + args.scenario)
    session = Session(args.scenario, args.velbin, args.emulator, args.screenshots, args.fault_proxy)
    failed = True
    try:
        session.start()
        # The accessibility client connects to the buses named in this process's environment.
        from harness.ui import UI
        ui = UI(session)
        module.run(session, ui)
        failed = False
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        traceback.print_exc()
        if "ui" in locals():
            try:
                print(ui.dump(), file=sys.stderr)
                ui.shot("failure")
            except Exception as error:  # noqa: BLE001 - the audit itself may fail here
                print("(no tree or screenshot of the failure: %r)" % error, file=sys.stderr)
    except BaseException:  # noqa: BLE001
        traceback.print_exc()
    finally:
        session.close(failed)
    print("%s: %s (screenshots in %s)" % (args.scenario, "failed" if failed else "passed", session.shots))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
