"""Unpacks the shared libraries of wheels into one folder.

Usage: unpack-wheel-libraries.py DEST WHEEL...

Only the files under a wheel's <name>.data/data/lib/ are taken, flattened into
DEST. An ICD loader among them (libOpenCL.so*) is left out: programs must keep
the system's loader, the one users have.
"""
import os
import sys
import zipfile


def is_loader(name):
    return name.startswith("libOpenCL.so")


def main(dest, wheels):
    os.makedirs(dest, exist_ok=True)
    for wheel in wheels:
        with zipfile.ZipFile(wheel) as archive:
            for info in archive.infolist():
                parts = info.filename.split("/")
                if len(parts) != 4 or not parts[0].endswith(".data") or parts[1:3] != ["data", "lib"]:
                    continue
                name = parts[3]
                if not name or is_loader(name):
                    continue
                target = os.path.join(dest, name)
                with archive.open(info) as source, open(target, "wb") as out:
                    out.write(source.read())
                os.chmod(target, 0o755)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2:])
