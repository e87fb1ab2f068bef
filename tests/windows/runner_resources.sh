#!/usr/bin/env bash
# Reads the resources of kivo.exe: manifest, icon group 101 and the version block.
# Args: build folder, wine command (unused).
set -euo pipefail
exe="$1/out/kivo.exe"
[ -f "$exe" ] || { echo "runner_resources: $exe is missing"; exit 1; }
# The version the block must carry, from the one place it is written.
version=$(sed -n 's/^project(kivo VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
[ -n "$version" ] || { echo "runner_resources: no project(VERSION) found"; exit 1; }
python3 - "$exe" "$version" <<'PY'
import struct, sys

major, minor, patch, build = (int(n) for n in sys.argv[2].split("."))
text_version = "%d.%d.%d+%d" % (major, minor, patch, build)

data = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", data, 0x3C)[0]
assert data[pe:pe + 4] == b"PE\0\0", "not a PE image"
sections = struct.unpack_from("<H", data, pe + 6)[0]
optional_size = struct.unpack_from("<H", data, pe + 20)[0]
table = pe + 24 + optional_size
rsrc = None
for i in range(sections):
    name, vsize, va, rawsize, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
    if name.rstrip(b"\0") == b".rsrc":
        rsrc = (va, raw)
assert rsrc, "no resource section"
base_va, base_raw = rsrc

def entries(offset):
    named, ids = struct.unpack_from("<HH", data, base_raw + offset + 12)
    for i in range(named + ids):
        ident, target = struct.unpack_from("<II", data, base_raw + offset + 16 + 8 * i)
        yield ident, target

def leaf(type_id, res_id):
    for t, tdir in entries(0):
        if t != type_id:
            continue
        for r, rdir in entries(tdir & 0x7FFFFFFF):
            if r != res_id:
                continue
            _, langentry = next(entries(rdir & 0x7FFFFFFF))
            rva, size = struct.unpack_from("<II", data, base_raw + langentry)
            start = base_raw + rva - base_va
            return data[start:start + size]
    return None

errors = []
manifest = leaf(24, 1)
if manifest is None:
    errors.append("no manifest")
else:
    for needle in (b'level="requireAdministrator"', b'uiAccess="false"', b"PerMonitorV2",
                   b"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"):
        if needle not in manifest:
            errors.append("manifest lacks " + needle.decode())
if leaf(14, 101) is None:
    errors.append("no icon group 101")
version = leaf(16, 1)
if version is None:
    errors.append("no version block")
else:
    fixed = version.find(struct.pack("<I", 0xFEEF04BD))
    fv_ms, fv_ls, pv_ms, pv_ls = struct.unpack_from("<IIII", version, fixed + 8)
    ms, ls = (major << 16) | minor, (patch << 16) | build
    if (fv_ms, fv_ls, pv_ms, pv_ls) != (ms, ls, ms, ls):
        errors.append("fixed version is not " + sys.argv[2])
    text = version.decode("utf-16-le", "replace")
    for key, value in (("CompanyName", "com.kivo"), ("FileDescription", "kivo"),
                       ("FileVersion", text_version), ("InternalName", "kivo"),
                       ("OriginalFilename", "kivo.exe"), ("ProductName", "kivo"),
                       ("ProductVersion", text_version)):
        at = text.find(key + "\0")
        found = text[at + len(key):].lstrip("\0").split("\0")[0] if at >= 0 else None
        if found != value:
            errors.append("%s is %r, not %r" % (key, found, value))
for e in errors:
    print("runner_resources: " + e)
if errors:
    sys.exit(1)
print("runner_resources: ok")
PY
