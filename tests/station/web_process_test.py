#!/usr/bin/env python3
"""The ward's page as a nurse's browser meets it: the station as a process
with its web on a loopback port and a certificate of a test CA, a broker of
its own and one bed in alarm. Nothing of the ward without a session; the
session's cookie as it must be; a page of another site refused; logins
limited. Usage: web_process_test.py NIMBREL_STATION"""
import base64
import hashlib
import http.client
import json
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import time

from chromium_page import Chromium

STATION = sys.argv[1]
WARD, BED = "4west", "12"
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run(*args, **kw):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def make_certificates(d):
    ca_key, ca, key, csr, crt = (os.path.join(d, n) for n in ("ca.key", "ca.crt", "web.key", "web.csr", "web.crt"))
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("openssl", "req", "-x509", *ec, "-days", "2", "-subj", "/CN=nimbrel test ward CA", "-keyout", ca_key, "-out", ca)
    run("openssl", "req", *ec, "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", csr)
    ext = os.path.join(d, "ext")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\n")
    run("openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-days", "2",
        "-extfile", ext, "-out", crt)
    os.chmod(key, 0o600)
    return ca


def pbkdf2_line(name, password, iterations=1000):
    """A users line made by another PBKDF2 than the station's: the file is the standard digest."""
    salt = os.urandom(16)
    digest = hashlib.pbkdf2_hmac("sha256", password.encode(), salt, iterations, 32)
    return f"{name}:pbkdf2-sha256:{iterations}:{base64.b64encode(salt).decode()}:{base64.b64encode(digest).decode()}\n"


class Station:
    def __init__(self, d, web_port, broker_port, name="webtest"):
        conf = os.path.join(d, "station.conf")
        with open(conf, "w") as f:
            f.write(f"[station]\nbroker = 127.0.0.1\nport = {broker_port}\nward = {WARD}\nname = {name}\n"
                    f"web = 127.0.0.1:{web_port}\nweb_cert = web.crt\nweb_key = web.key\nusers = users\n")
        env = dict(os.environ, NIMBREL_STATION_CONF=conf, NIMBREL_STATION_REPORT="1", QT_QPA_PLATFORM="offscreen",
                   XDG_DATA_HOME=os.path.join(d, "data"), XDG_RUNTIME_DIR=d, XDG_CONFIG_HOME=d, SDL_AUDIODRIVER="dummy")
        self.proc = subprocess.Popen([STATION], env=env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
        self.lines = []

    def wait_for(self, text, seconds=30):
        deadline = time.monotonic() + seconds
        os.set_blocking(self.proc.stderr.fileno(), False)
        while time.monotonic() < deadline:
            line = self.proc.stderr.readline()
            if line:
                self.lines.append(line)
                if text in line:
                    return True
            elif self.proc.poll() is not None:
                return False
            else:
                time.sleep(0.05)
        return False

    def end(self):
        self.proc.terminate()
        try:
            return self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return self.proc.wait()


def main():
    with tempfile.TemporaryDirectory() as d:
        ca = make_certificates(d)
        users = os.path.join(d, "users")
        # nurse1 by the station's own command line, the password on stdin.
        done = subprocess.run([STATION, "--passwd", users, "nurse1"], input="pass word 1\n", text=True,
                              capture_output=True)
        check(done.returncode == 0, "--passwd sets a password: " + done.stderr.strip())
        check(os.stat(users).st_mode & 0o077 == 0, "the users file is private")
        with open(users) as f:
            text = f.read()
        check("pass word 1" not in text and ":pbkdf2-sha256:" in text, "the file holds a digest, not the password")
        with open(users, "a") as f:
            f.write(pbkdf2_line("nurse2", "second"))

        broker_port, web_port = free_port(), free_port()
        with open(os.path.join(d, "mosquitto.conf"), "w") as f:
            f.write(f"listener {broker_port} 127.0.0.1\nallow_anonymous true\npersistence false\n")
        broker = subprocess.Popen(["mosquitto", "-c", os.path.join(d, "mosquitto.conf")],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        station = Station(d, web_port, broker_port)
        try:
            check(station.wait_for(f"station: web {web_port}"), "the station serves the ward on its port")
            session = 1766079000123
            topic = f"nimbrel/v1/{WARD}/bed/{BED}/"
            now = int(time.time() * 1000)
            state = {"schema": 1, "session": session, "seq": 1, "ts": now, "mode": "surface", "state": "monitoring",
                     "method": "manual", "input": 0, "value": 700, "level": 640, "direction": "above", "delay_s": 10,
                     "armed": False, "alarm": True, "flow_ml_h": 0, "drops": 0, "drops_per_ml": 20, "attached": True,
                     "sound_ready": True, "led": False, "status1": "", "status2": "", "alarms": 1}
            for kind, body in (("status", {"schema": 1, "session": session, "online": True, "ts": now}),
                               ("state", state)):
                run("mosquitto_pub", "-h", "127.0.0.1", "-p", str(broker_port), "-r", "-q", "1", "-t", topic + kind,
                    "-m", json.dumps(body))
            check(station.wait_for(f"station: record alarm {BED}"), "the station sees the bed's alarm")
            web_checks(ca, web_port)
            browser_checks(d, web_port)
            busy_port_checks(d, web_port, broker_port)
        finally:
            check(station.end() == 0, "the station ends cleanly, its web with it")
            broker.terminate()
            broker.wait(10)
    if failures:
        print("\n".join(["FAILED:"] + failures))
        return 1
    return 0


ORIGIN = None


def connection(ca, port, source):
    tls = ssl.create_default_context(cafile=ca)  # the ward's CA, the host's name checked
    return http.client.HTTPSConnection("127.0.0.1", port, context=tls, timeout=20, source_address=(source, 0))


def request(ca, port, method, path, body=None, cookie=None, origin=True, source="127.0.0.1"):
    c = connection(ca, port, source)
    headers = {}
    if body is not None:
        headers["Content-Type"] = "application/x-www-form-urlencoded"
    if origin:
        headers["Origin"] = origin if isinstance(origin, str) else f"https://127.0.0.1:{port}"
    if cookie:
        headers["Cookie"] = "nimbrel_session=" + cookie
    c.request(method, path, body=body, headers=headers)
    r = c.getresponse()
    data = r.read()
    c.close()
    return r, data


def read_frame(f):
    """One frame the server sent (never masked): its opcode and payload."""
    head = f.read(2)
    n = head[1] & 0x7F
    if n == 126:
        n = int.from_bytes(f.read(2), "big")
    elif n == 127:
        n = int.from_bytes(f.read(8), "big")
    return head[0] & 0x0F, f.read(n)


def websocket(ca, port, cookie, origin, keep=False):
    """The handshake's status, and the first message when it opened (and the
    open socket's reader, when kept)."""
    tls = ssl.create_default_context(cafile=ca)
    s = tls.wrap_socket(socket.create_connection(("127.0.0.1", port), timeout=20), server_hostname="127.0.0.1")
    key = base64.b64encode(os.urandom(16)).decode()
    lines = [f"GET /ws HTTP/1.1", f"Host: 127.0.0.1:{port}", "Upgrade: websocket", "Connection: Upgrade",
             f"Sec-WebSocket-Key: {key}", "Sec-WebSocket-Version: 13", f"Origin: {origin}"]
    if cookie:
        lines.append("Cookie: nimbrel_session=" + cookie)
    s.sendall(("\r\n".join(lines) + "\r\n\r\n").encode())
    f = s.makefile("rb")
    status = int(f.readline().split()[1])
    while f.readline() not in (b"\r\n", b""):
        pass
    message = None
    if status == 101:
        message = json.loads(read_frame(f)[1])
    if keep:
        return status, message, (s, f)
    s.close()
    return status, message


def cookie_of(response):
    header = response.getheader("Set-Cookie") or ""
    return header, header.split(";")[0].partition("=")[2]


def web_checks(ca, port):
    here = f"https://127.0.0.1:{port}"
    for path in ("/", "/ward.js"):
        r, data = request(ca, port, "GET", path)
        check(r.status == 303 and r.getheader("Location") == "/login" and BED.encode() not in data,
              f"GET {path} without a session is sent to the login page ({r.status})")
    r, data = request(ca, port, "GET", "/login")
    check(r.status == 200 and b'name="password"' in data, "the login page is served")
    check("frame-ancestors 'none'" in (r.getheader("Content-Security-Policy") or ""), "no other page may frame it")

    r, _ = request(ca, port, "POST", "/login", "user=nurse1&password=pass+word+1", origin="https://evil.example")
    check(r.status == 403 and not r.getheader("Set-Cookie"), "a login from another site's page is refused")
    r, _ = request(ca, port, "POST", "/login", "user=nurse1&password=pass+word+1", origin=False)
    check(r.status == 403 and not r.getheader("Set-Cookie"), "a login without an Origin is refused")
    r, _ = request(ca, port, "POST", "/login", "user=nurse1&password=wrong")
    check(r.status == 401 and not r.getheader("Set-Cookie"), "a wrong password is refused")
    r, _ = request(ca, port, "POST", "/login", "user=nobody&password=x")
    check(r.status == 401 and not r.getheader("Set-Cookie"), "an unknown user is refused")

    r, _ = request(ca, port, "POST", "/login", "user=nurse1&password=pass+word+1")
    header, token = cookie_of(r)
    attributes = [a.strip() for a in header.split(";")]
    check(r.status == 303 and r.getheader("Location") == "/" and len(token) >= 40, "the nurse logs in")
    for a in ("HttpOnly", "Secure", "SameSite=Strict"):
        check(a in attributes, f"the session's cookie is {a}")
    r, data = request(ca, port, "GET", "/", cookie=token)
    check(r.status == 200 and b"ward.js" in data, "the page is served with the session")
    r, data = request(ca, port, "GET", "/", cookie=token[:-2] + "xx")
    check(r.status == 303, "a made-up session is sent to the login page")

    status, message = websocket(ca, port, None, here)
    check(status == 401 and message is None, f"the live channel without a session is refused ({status})")
    status, message = websocket(ca, port, token, "https://evil.example")
    check(status == 403 and message is None, f"the live channel from another site's page is refused ({status})")
    status, message = websocket(ca, port, token, here)
    check(status == 101, "the live channel opens with the session")
    beds = {b["name"]: b for b in (message or {}).get("beds", [])}
    check(message is not None and message.get("ward") == WARD and beds.get(BED, {}).get("priority") == "high",
          f"the ward's picture shows bed {BED} in alarm: {message}")
    check(any(a["bed"] == BED and a["priority"] == "high" for a in (message or {}).get("alarms", [])),
          "the alarm list names it")

    # A second login of another nurse, made by another PBKDF2, then both tried after logout.
    r, _ = request(ca, port, "POST", "/login", "user=nurse2&password=second")
    _, token2 = cookie_of(r)
    check(r.status == 303 and token2 and token2 != token, "a nurse whose digest another PBKDF2 made logs in")
    _, _, (open_socket, reader) = websocket(ca, port, token, here, keep=True)
    r, _ = request(ca, port, "POST", "/logout", "", cookie=token)
    header, cleared = cookie_of(r)
    check(r.status == 303 and cleared == "" and "Max-Age=0" in header, "logout takes the cookie back")
    opcode, payload = read_frame(reader)
    while opcode == 0x1:  # a picture or a beat that was on its way
        opcode, payload = read_frame(reader)
    check(opcode == 0x8 and payload[:2] == (1000).to_bytes(2, "big"), "logout closes the session's live channel")
    open_socket.close()
    r, _ = request(ca, port, "GET", "/", cookie=token)
    check(r.status == 303, "after logout the session opens nothing")
    status, _ = websocket(ca, port, token, here)
    check(status == 401, "nor the live channel")
    r, _ = request(ca, port, "GET", "/", cookie=token2)
    check(r.status == 200, "the other nurse's session lives on")

    # Five failures in a minute from one address (of the loopback's many), for
    # one user: the right password is refused too, from there and for her.
    for i in range(5):
        r, _ = request(ca, port, "POST", "/login", f"user=nurse2&password=guess{i}", source="127.0.0.2")
        check(r.status == 401, f"guess {i + 1} is refused")
    for source, user, why in (("127.0.0.2", "nurse1", "from that address"), ("127.0.0.3", "nurse2", "for that user")):
        r, _ = request(ca, port, "POST", "/login", f"user={user}&password=second", source=source)
        check(r.status == 429 and not r.getheader("Set-Cookie"), f"the sixth login in a minute {why} is refused ({r.status})")
    r, _ = request(ca, port, "POST", "/login", "user=nurse1&password=pass+word+1", source="127.0.0.3")
    check(r.status == 303, "another nurse from another address still logs in")


def busy_port_checks(d, web_port, broker_port):
    """A second station asked to serve on the first one's port: it says so, and watches the ward all the same."""
    busy = os.path.join(d, "busy")
    os.mkdir(busy)
    for name in ("web.crt", "web.key", "users"):
        shutil.copy(os.path.join(d, name), busy)
    second = Station(busy, web_port, broker_port, name="webtest-2")
    try:
        check(second.wait_for("station: web fault cannot listen"), "a station whose web cannot listen says so")
        check(second.wait_for(f"station: record alarm {BED}"), "and watches the ward all the same")
    finally:
        check(second.end() == 0, "and ends cleanly")


def spki_sha256(d):
    """The server key's hash, the one certificate chromium is told to trust."""
    crt = os.path.join(d, "web.crt")
    pub = subprocess.run(["openssl", "x509", "-in", crt, "-pubkey", "-noout"], capture_output=True, check=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=pub, capture_output=True,
                         check=True).stdout
    return base64.b64encode(hashlib.sha256(der).digest()).decode()


def browser_checks(d, port):
    """A nurse's phone: the login form filled in, the page live, the bed in alarm in its colour."""
    here = f"https://127.0.0.1:{port}"
    profile = os.path.join(d, "chromium")
    os.mkdir(profile)
    browser = Chromium(profile, spki_sha256(d))
    try:
        browser.size(390, 844, True)
        browser.call("Page.navigate", {"url": here + "/"})
        check(browser.wait_for("location.pathname === '/login' && !!document.querySelector('input[name=user]')"),
              "the browser without a session is shown the login form")
        browser.evaluate("document.querySelector('input[name=user]').value = 'nurse2';"
                         "document.querySelector('input[name=password]').value = 'wrong';"
                         "document.querySelector('form').submit(); true")
        check(browser.wait_for("document.querySelector('.message') && "
                               "document.querySelector('.message').textContent.length > 0"),
              "a wrong password is told on the login page")
        check(not browser.evaluate("document.cookie.includes('nimbrel_session')"), "and no session is given")
        browser.evaluate("document.querySelector('input[name=user]').value = 'nurse1';"
                         "document.querySelector('input[name=password]').value = 'pass word 1';"
                         "document.querySelector('form').submit(); true")
        alarm = browser.wait_for(f"(() => {{ const a = document.querySelector('#alarms li[data-bed=\"{BED}\"]');"
                                 " return a && a.dataset.priority + '|' + a.textContent; })()")
        check(bool(alarm) and alarm.startswith("high|"), f"the page shows bed {BED}'s alarm, high: {alarm}")
        check(browser.evaluate("document.getElementById('live').className") == "live", "the page says it is live")
        check(browser.evaluate("document.cookie") == "", "the session's cookie is out of the scripts' reach")
        colour = browser.evaluate(f"getComputedStyle(document.querySelector('#beds li[data-bed=\"{BED}\"]'))"
                                  ".backgroundColor")
        # Either phase of the station's flashing red (AlarmPriorities.h).
        check(colour in ("rgb(208, 16, 16)", "rgb(255, 255, 255)"), f"the bed's tile is in the high colours: {colour}")
        # The nurse's first tap lets the page sound; the button that asked for it goes.
        browser.call("Input.dispatchMouseEvent", {"type": "mousePressed", "x": 195, "y": 150, "button": "left",
                                                  "clickCount": 1})
        browser.call("Input.dispatchMouseEvent", {"type": "mouseReleased", "x": 195, "y": 150, "button": "left",
                                                  "clickCount": 1})
        check(browser.wait_for("audio !== null && audio.state === 'running' && document.getElementById('sound').hidden"),
              "after a tap the page's sound is on")
        shots = os.environ.get("NIMBREL_SHOTS")
        if shots:  # the page's pictures, phone and desk, for a person to look at
            browser.screenshot(os.path.join(shots, "web-phone.png"))
            browser.size(1280, 800, False)
            time.sleep(0.3)
            browser.screenshot(os.path.join(shots, "web-desk.png"))
    finally:
        browser.end()


if __name__ == "__main__":
    sys.exit(main())
