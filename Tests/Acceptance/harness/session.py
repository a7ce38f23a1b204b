"""One private desktop for a scenario: an X display, a session bus, the accessibility bus,
a secret service, the cloud emulator and a fresh home, all of them ended when the scenario ends.

Every process started here carries a marker in its environment; the final sweep ends each
process that still carries it (bus-activated helpers included), by its id."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import uuid

MARKER = "VELBIN_ACCEPTANCE_RUN"
# A generous bound for anything the desktop or the program has to do; only a fault reaches it.
BOUND = float(os.environ.get("VELBIN_ACCEPTANCE_BOUND", "30"))


class Failure(Exception):
    """The scenario failed: its display, a bus, a service or a step of the program."""


def wait_until(predicate, what, timeout=BOUND, pump=None, interval=0.02):
    """Polls `predicate` (pumping events between tries) until it gives a true value, or fails."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out after %.0f s waiting for %s" % (timeout, what))
        if pump:
            pump(interval)
        else:
            time.sleep(interval)


class Home:
    """A user's fresh home: XDG folders, an empty calendar folder, a settings folder."""

    def __init__(self, root, name):
        self.path = os.path.join(root, name)
        self.config = os.path.join(self.path, ".config")
        self.data = os.path.join(self.path, ".local", "share")
        self.cache = os.path.join(self.path, ".cache")
        self.calendars = os.path.join(self.data, "calendars")
        self.calendar = os.path.join(self.calendars, "personal")
        for folder in (self.config, self.data, self.cache, self.calendar):
            os.makedirs(folder, exist_ok=True)
        # An unlocked login keyring without a password, the default: the secret service stores at once,
        # without a prompt.
        keyrings = os.path.join(self.data, "keyrings")
        os.makedirs(keyrings, mode=0o700)
        with open(os.path.join(keyrings, "login.keyring"), "w") as f:
            f.write("[keyring]\ndisplay-name=Login\nctime=0\nmtime=0\nlock-on-idle=false\nlock-after=false\n")
        with open(os.path.join(keyrings, "default"), "w") as f:
            f.write("login")
        with open(os.path.join(self.calendar, "displayname"), "w") as f:
            f.write("Personal")
        with open(os.path.join(self.calendar, "color"), "w") as f:
            f.write("#3478F6")

    def env(self):
        return {"HOME": self.path, "XDG_CONFIG_HOME": self.config, "XDG_DATA_HOME": self.data,
                "XDG_CACHE_HOME": self.cache}


class Session:
    def __init__(self, name, velbin, emulator, shots, fault_proxy=None):
        self.name = name
        self.velbin = velbin
        self.emulator_program = emulator
        self.fault_proxy_program = fault_proxy
        self.shots = os.path.join(shots, name)
        shutil.rmtree(self.shots, ignore_errors=True)
        os.makedirs(self.shots, exist_ok=True)
        self.root = tempfile.mkdtemp(prefix="velbin-accept-%s-" % name)
        self.logs = os.path.join(self.root, "logs")
        os.makedirs(self.logs)
        self.runtime = os.path.join(self.root, "run")
        os.makedirs(self.runtime, mode=0o700)
        self.marker = uuid.uuid4().hex
        self.procs = []  # (name, Popen, log path)
        self.keyring = None
        self.app = None
        self.step = 0
        clean = {k: v for k, v in os.environ.items()
                 if not k.startswith(("DBUS_", "AT_SPI", "QT_", "XDG_", "DISPLAY", "WAYLAND", "GNOME_KEYRING",
                                      "FIREBASE_", "FIRESTORE_", "GCLOUD_", "VELBIN_SCREENSHOT"))}
        clean.update({MARKER: self.marker, "XDG_RUNTIME_DIR": self.runtime, "LANG": "en_US.UTF-8",
                      "LC_ALL": "en_US.UTF-8", "TZ": "UTC"})
        if not os.path.exists("/usr/lib/locale/locale-archive"):
            clean.update({"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
        self.base_env = clean
        self.home = Home(self.root, "home")
        self.env = dict(clean, **self.home.env())

    # processes --------------------------------------------------------------------------------
    def spawn(self, name, argv, env=None, **kwargs):
        log = os.path.join(self.logs, "%s-%d.log" % (name, len(self.procs)))
        out = open(log, "wb")
        kwargs.setdefault("stdout", out)
        kwargs.setdefault("stderr", out)
        try:
            proc = subprocess.Popen(argv, env=env or self.env, start_new_session=True, **kwargs)
        except OSError as error:
            raise Failure("cannot start %s: %s" % (name, error))
        finally:
            out.close()
        self.procs.append((name, proc, log))
        return proc

    def stop(self, proc, grace=5.0):
        if proc.poll() is None:
            try:
                os.killpg(proc.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                proc.wait(grace)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                proc.wait(grace)

    def marked_pids(self):
        needle = ("%s=%s" % (MARKER, self.marker)).encode()
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) == os.getpid():
                continue
            try:
                with open("/proc/%s/environ" % entry, "rb") as f:
                    if needle in f.read().split(b"\0"):
                        found.append(int(entry))
            except OSError:
                continue
        return found

    def close(self, failed):
        for _name, proc, _log in reversed(self.procs):
            self.stop(proc)
        # Helpers the buses started on their own (activation) carry the marker too.
        for pid in self.marked_pids():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if failed:
            for name, _proc, log in self.procs:
                try:
                    with open(log, "rb") as f:
                        text = f.read()[-4000:].decode("utf-8", "replace")
                except OSError:
                    continue
                if text.strip():
                    print("---- %s (%s)\n%s" % (name, log, text), file=sys.stderr)
        shutil.rmtree(self.root, ignore_errors=True)

    # the desktop ------------------------------------------------------------------------------
    def start_display(self):
        read_end, write_end = os.pipe()
        self.spawn("Xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1440x900x24", "-nolisten", "tcp",
                            "-noreset"], pass_fds=[write_end])
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + BOUND
        os.set_blocking(read_end, False)
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or self.procs[-1][1].poll() is not None:
                os.close(read_end)
                raise Failure("the X display did not start")
            try:
                chunk = os.read(read_end, 16)
            except BlockingIOError:
                time.sleep(0.02)
                continue
            if not chunk:
                raise Failure("the X display did not start")
            number += chunk
        os.close(read_end)
        self.set_env(DISPLAY=":" + number.decode().strip())

    def start_session_bus(self):
        bus = self.spawn("dbus-session", ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                         stdout=subprocess.PIPE)
        address = bus.stdout.readline().decode().strip()
        bus.stdout.close()
        if not address:
            raise Failure("the session bus did not start")
        self.set_env(DBUS_SESSION_BUS_ADDRESS=address)

    def bus_names(self):
        out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                              "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"],
                             env=self.env, capture_output=True, text=True, timeout=BOUND).stdout
        return set(re.findall(r'string "([^"]+)"', out))

    def start_accessibility_bus(self):
        # Without DISPLAY: the launcher would put the bus address on the X root window, and a Qt program
        # that finds it there connects before its bridge listens, and never turns accessibility on.
        # The program finds the bus through the session bus instead.
        env = {k: v for k, v in self.env.items() if k != "DISPLAY"}
        self.spawn("at-spi-bus", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=env)
        wait_until(lambda: "org.a11y.Bus" in self.bus_names(), "the accessibility bus launcher")

        def address():
            out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                  "org.a11y.Bus.GetAddress"], env=self.env, capture_output=True, text=True,
                                 timeout=BOUND).stdout
            found = re.search(r'string "([^"]+)"', out)
            return found.group(1) if found else None
        # For this process's accessibility client only (see above).
        os.environ["AT_SPI_BUS_ADDRESS"] = wait_until(address, "the accessibility bus address")
        # Toolkits read this to turn their bridge on.
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                        "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                        "variant:boolean:true"], env=self.env, capture_output=True, timeout=BOUND, check=True)

    def start_keyring(self, home=None, password=None):
        """gnome-keyring's secret service for `home`; with `password`, over a new login keyring locked by it
        (unlocked to begin with, as after a login)."""
        if self.keyring is not None:
            self.stop(self.keyring)
            wait_until(lambda: "org.freedesktop.secrets" not in self.bus_names(), "the old secret service to end")
        home = home or self.home
        env = dict(self.env, **home.env())
        argv = ["gnome-keyring-daemon", "--foreground", "--components=secrets"]
        if password is None:
            self.keyring = self.spawn("gnome-keyring", argv, env=env, stdin=subprocess.DEVNULL)
        else:
            os.remove(os.path.join(home.data, "keyrings", "login.keyring"))
            self.keyring = self.spawn("gnome-keyring", argv + ["--unlock"], env=env, stdin=subprocess.PIPE)
            self.keyring.stdin.write(password.encode())
            self.keyring.stdin.close()
        wait_until(lambda: "org.freedesktop.secrets" in self.bus_names(), "the secret service on the session bus")

    def start_emulator(self):
        data = os.path.join(self.root, "cloud-emulator.sqlite")
        emu = self.spawn("cloud-emulator", [self.emulator_program, "--port", "0", "--data", data],
                         stdout=subprocess.PIPE)
        line = emu.stdout.readline().decode()
        emu.stdout.close()
        found = re.search(r"http://([0-9.]+:\d+)", line)
        if not found:
            raise Failure("the cloud emulator did not start: %r" % line)
        host = found.group(1)
        self.set_env(FIREBASE_AUTH_EMULATOR_HOST=host, FIRESTORE_EMULATOR_HOST=host, GCLOUD_PROJECT="velbin-local")
        self.emulator_host = host

    def start_fault_proxy(self, *rules, seed=1):
        """Puts the fault proxy between the program and the document database (the account service stays
        direct): each rule in the proxy's text form ("path=:commit 503@0.5 hold:2000-4000@0.1"), the first that
        matches a request decides it. Takes effect for the program started next; gives the proxy's process,
        which prints its counts on SIGUSR1."""
        if not self.fault_proxy_program:
            raise Failure("no fault proxy program was given (--fault-proxy)")
        argv = [self.fault_proxy_program, "--upstream", self.emulator_host, "--seed", str(seed)]
        for rule in rules:
            argv += ["--rule", rule]
        proxy = self.spawn("fault-proxy", argv, stdout=subprocess.PIPE)
        line = proxy.stdout.readline().decode()
        found = re.match(r"listening (\d+)", line)
        if not found:
            raise Failure("the fault proxy did not start: %r" % line)
        self.set_env(FIRESTORE_EMULATOR_HOST="127.0.0.1:%s" % found.group(1))
        return proxy

    def set_env(self, **values):
        self.base_env.update(values)
        self.env.update(values)
        os.environ.update(values)  # the accessibility client of this process reads them

    def start(self):
        self.start_display()
        self.start_session_bus()
        self.start_accessibility_bus()
        self.start_keyring()
        self.start_emulator()

    def use_home(self, home):
        """Moves the next program start to another fresh home with its own keyring."""
        self.home = home
        self.env = dict(self.base_env, **home.env())
        self.start_keyring(home)

    # the program -------------------------------------------------------------------------------
    def launch(self):
        env = dict(self.env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
                   QT_SCALE_FACTOR="1")
        self.app = self.spawn("velbin", [self.velbin], env=env)
        return self.app

    def wait_exit(self, what="the program to end"):
        proc = self.app
        wait_until(lambda: proc.poll() is not None, what)
        code = proc.returncode
        self.app = None
        if code != 0:
            raise Failure("velbin ended with status %d" % code)

    def calendar_files(self):
        return sorted(n for n in os.listdir(self.home.calendar) if n.endswith(".ics"))
