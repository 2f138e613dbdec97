#!/usr/bin/env python3
"""Signing of the release packages, with a throwaway certificate that openssl
makes here (a self-signed one, a random password in a file):

    tests/release/signing_test.py <Windows build folder>

- scripts/release.sh with KX_SIGN_PFX and KX_SIGN_PASS_FILE signs the three
  programs and the MSI: check_release.py and check_msi.py with --ca find the
  signatures good and the contents the build's; two such runs give the same
  bytes (the signing time is fixed);
- the password appears in no output of the script and in no file it wrote;
- only one of the two variables, or a wrong password, stops the script with
  a message and no package.

The unsigned build is checked by the test command's release section
(check_release.py and check_msi.py without --ca). Prints PASS/FAIL lines,
exits 1 on any FAIL.
"""
import os
import secrets
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
failures = 0


def report(ok, what, detail=""):
    global failures
    print(("PASS: " if ok else "FAIL: ") + what + ("" if ok or not detail else f" ({detail})"))
    failures += 0 if ok else 1


def release(build, out, env):
    run = subprocess.run(["scripts/release.sh", "--build-dir", build, "--out", out], cwd=ROOT,
                         env={**os.environ, **env}, capture_output=True)
    return run.returncode, run.stdout + run.stderr


def package_files(out):
    names = sorted(os.listdir(out)) if os.path.isdir(out) else []
    return [n for n in names if n.endswith((".zip", ".msi"))]


def main(build):
    work = tempfile.mkdtemp(prefix="kxsign.")
    password = secrets.token_urlsafe(18)
    pass_file = os.path.join(work, "password")
    with open(pass_file, "w") as f:
        f.write(password)
    key, cert, pfx = (os.path.join(work, n) for n in ("key.pem", "cert.pem", "cert.pfx"))
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                    "-out", cert, "-days", "2", "-subj", "/CN=Kxsfupdt test department"],
                   check=True, capture_output=True)
    subprocess.run(["openssl", "pkcs12", "-export", "-out", pfx, "-inkey", key, "-in", cert,
                    "-passout", "file:" + pass_file], check=True, capture_output=True)
    sign = {"KX_SIGN_PFX": pfx, "KX_SIGN_PASS_FILE": pass_file}

    outs = [os.path.join(work, "signed"), os.path.join(work, "signed-again")]
    results = [release(build, out, sign) for out in outs]
    report(all(code == 0 for code, _ in results), "release.sh signs with a certificate",
           results[0][1][-2000:].decode(errors="replace"))
    files = package_files(outs[0])
    zips = [n for n in files if n.endswith(".zip")]
    msis = [n for n in files if n.endswith(".msi")]
    if len(zips) != 1 or len(msis) != 1:
        report(False, "the signed run wrote one zip and one MSI", str(files))
        return
    zip_path, msi_path = (os.path.join(outs[0], n) for n in (zips[0], msis[0]))
    for what, command in (
            ("the signed zip's programs verify and are the build's once unsigned",
             ["tests/release/check_release.py", zip_path, build, "--ca", cert]),
            ("the signed MSI verifies and holds the signed zip's files",
             ["tests/release/check_msi.py", msi_path, zip_path, "--ca", cert])):
        run = subprocess.run([sys.executable] + command, cwd=ROOT, capture_output=True, text=True)
        report(run.returncode == 0, what, run.stdout.strip())
    for name in files:
        same = open(os.path.join(outs[0], name), "rb").read() == \
            open(os.path.join(outs[1], name), "rb").read()
        report(same, f"the signed {name} is byte-identical when made twice")

    # The password nowhere: the script's output, the packages, the build's logs.
    secret = password.encode()
    leaks = [f"output of run {i}" for i, (_, text) in enumerate(results) if secret in text]
    for folder in outs + [os.path.dirname(os.path.join(ROOT, build)) or ROOT]:
        for parent, _, names in os.walk(folder):
            for n in names:
                path = os.path.join(parent, n)
                if (folder in outs or n.endswith(".log")) and os.path.isfile(path) and \
                        secret in open(path, "rb").read():
                    leaks.append(path)
    report(not leaks, "the password appears in no output and no file written", ", ".join(leaks))

    # Half a certificate, a wrong password: refused, nothing packed.
    wrong_file = os.path.join(work, "wrong")
    with open(wrong_file, "w") as f:
        f.write(password + "x")
    for what, env, message in (
            ("only KX_SIGN_PFX", {"KX_SIGN_PFX": pfx}, b"signing needs both"),
            ("only KX_SIGN_PASS_FILE", {"KX_SIGN_PASS_FILE": pass_file}, b"signing needs both"),
            ("a wrong password", {"KX_SIGN_PFX": pfx, "KX_SIGN_PASS_FILE": wrong_file},
             b"signing Kxsfupdt.exe failed")):
        out = os.path.join(work, "refused")
        code, text = release(build, out, env)
        report(code != 0 and message in text and not package_files(out) and secret not in text,
               f"release.sh with {what} stops with a message and packs nothing",
               text[-500:].decode(errors="replace"))
    subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    main(sys.argv[1])
    sys.exit(1 if failures else 0)
