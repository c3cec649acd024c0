#!/usr/bin/python3
"""Writes the seed corpus of every fuzz target, fuzz/<target>_corpus/, from
the real files of its format in this tree (the demo game, the test
workbooks) and from small inputs built here the way the program itself
writes them (frames, PNG pictures, MessagePack). Run from anywhere:

    /usr/bin/python3 fuzz/make_corpora.py

Targets whose first input byte picks a reader get that byte in front.
Existing corpus folders that are kept by hand (zip_archive, package_file,
skill_display, lua_bytecode: `luajit -b -g` and `-s` of small scripts) are left
alone; skill_playback takes skill_display's seeds.
"""
import glob
import os
import shutil
import io
import json
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DEMO = os.path.join(ROOT, "examples", "demo")


def read(*parts):
    with open(os.path.join(ROOT, *parts), "rb") as f:
        return f.read()


def corpus(target, seeds):
    folder = os.path.join(HERE, target + "_corpus")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def frame(payload):
    """One game-server frame: magic "ZM", four zero bytes, big-endian length."""
    return b"ZM\0\0\0\0" + struct.pack(">I", len(payload)) + payload


def chunked(stream, size_byte):
    """The net_decoder input: every chunk preceded by the byte that picks its
    size (1 + byte * 37 % 4096); 0 cuts the stream into single bytes."""
    size = 1 + (size_byte * 37) % 4096
    out = b""
    for at in range(0, len(stream), size):
        out += bytes([size_byte]) + stream[at:at + size]
    return out


def png(width, height, colour_type, depth, rows, palette=None, interlace=False):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    head = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 1 if interlace else 0)
    body = chunk(b"PLTE", palette) if palette else b""
    if interlace:
        # Adam7: the passes of the picture, each row with filter type 0.
        passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
        raw = b""
        bpp = len(rows[0]) // width
        for x0, y0, dx, dy in passes:
            for y in range(y0, height, dy):
                line = b"".join(rows[y][x * bpp:(x + 1) * bpp] for x in range(x0, width, dx))
                if line:
                    raw += b"\0" + line
    else:
        raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + body + chunk(b"IDAT", zlib.compress(raw)) +
            chunk(b"IEND", b""))


def zipped(entries, compress=True):
    """A zip archive of (name, bytes) entries, deflated or stored."""
    import zipfile
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED if compress else zipfile.ZIP_STORED) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED if compress else zipfile.ZIP_STORED
            z.writestr(info, data)
    return out.getvalue()


def wav(samples):
    """A RIFF WAVE file of 8-bit mono samples at 8000 Hz."""
    fmt = struct.pack("<HHIIHH", 1, 1, 8000, 8000, 1, 8)
    return (b"RIFF" + struct.pack("<I", 36 + len(samples)) + b"WAVEfmt " + struct.pack("<I", 16) + fmt +
            b"data" + struct.pack("<I", len(samples)) + samples)


def request(head, body=b""):
    return head.replace(b"\n", b"\r\n") + body


def more_corpora():
    """The targets of the client's own readers that take files and answers."""
    corpus("touch_script", {
        "tap_and_drag.txt": b"0.20 down 0 100 100\n0.25 up 0\n0.50 down 0 960 540\n0.52 move 0 980 540\n"
                            b"1.70 up 0\n",
        "two_fingers.txt": b"# pinch\n0.1 down 0 100 100\n0.1 down 1 300 300\n0.3 move 0 150 150\n"
                           b"0.3 move 1 250 250\n0.5 cancel 0\n0.5 up 1\n",
        "mouse.txt": b"2.00 mouse down 100 100 alt\n2.10 mouse move 120 100 alt\n2.20 mouse up\n\n",
    })
    corpus("sdk_answers", {
        "answers.json": json.dumps({"Login": '{"status":"1","token":"t","userId":"u"}', "Pay": '{"status":"1"}',
                                    "Logout": None, "GetDeviceInfo": "device",
                                    "GetProperties": {"imei": "000000000000000", "channelType": "1"}}).encode(),
        "silent.json": b'{"Login": null, "Quit": "", "StartCallBack": "x=1"}',
    })
    prefab = read("examples", "demo", "Content", "Assets", "Media", "Skills", "demo_skill.json")
    unit = (b'{"name": "Unit", "components": [{"type": "Animator", "fields": {"layers": [{"name": "Base",'
            b' "states": [{"name": "idle", "length": 1, "loop": true}]}]}}, {"type": "BoxCollider",'
            b' "fields": {"size": [1, 1, 1]}}], "children": [{"name": "Body", "position": [0, 1, 0]}]}')
    corpus("asset_bundle", {
        "deflated.bundle": zipped([("Assets/Media/Units/Unit.prefab", unit),
                                   ("Assets/Media/UI/Welcome.txt", "欢迎\n".encode()),
                                   ("Assets/Media/Skills/demo_skill.json", prefab)]),
        "stored.bundle": zipped([("Assets/Media/UI/dot.png", png(1, 1, 6, 8, [b"\xff\0\0\xff"])),
                                 ("Assets/Media/Audio/beep.wav", wav(bytes(range(0, 256, 8)))),
                                 ("Assets/Media/Data/table.bytes", bytes(range(16)))], compress=False),
        "empty.bundle": zipped([]),
    })
    corpus("text_layout", {
        "welcome.txt": b"\x14\x00\x50\x40Welcome to the game, traveller.",
        "ellipsis.txt": b"\x18\x04\x30\x10<color=#f00>Welcome</color> to the game\nsecond line",
        "chinese.txt": b"\x10\x0d\x20\x80" + "背包 Bag — 宝石 Gems".encode(),
        "invalid.txt": b"\x0c\x01\x10\x10a\xff\xc0\xafb\xe4\xb8",
    })
    corpus("npc_file", {
        "npcs.json": json.dumps([
            {"name": "1001", "type": "boss", "x": 3, "y": 2, "talks": ["hello"], "bossId": 1, "roomId": 2},
            {"name": "chest", "type": "treasure", "x": 1, "y": 1, "treasureId": 3,
             "treasures": [{"reward": "gold", "amount": "10"}]},
            {"name": "door", "type": "exit", "x": 5, "y": 3, "exitBossId": 1, "tag": "exit"},
            {"type": "normal"}]).encode(),
        "empty.json": b"[]",
    })
    skills = {os.path.basename(p): read(p) for p in glob.glob(os.path.join(HERE, "skill_display_corpus", "*.json"))}
    skills["demo_skill.json"] = prefab
    corpus("skill_playback", skills)
    corpus("serve_request", {
        "get.txt": request(b"GET /version.txt HTTP/1.1\nHost: x\nConnection: close\n\n"),
        "range.txt": request(b"GET /android/1.0.1/patch.zip HTTP/1.1\nRange: bytes=1000-\n"
                             b"If-Range: \"abc\"\nConnection: close\n\n"),
        "suffix.txt": request(b"GET /android/1.0.1/patch.zip HTTP/1.1\nRange: bytes=-10\n\n"
                              b"HEAD /version.txt HTTP/1.0\n\n"),
        "validators.txt": request(b"GET /version.txt HTTP/1.1\nIf-None-Match: W/\"x\", \"y\"\n"
                                  b"If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\nConnection: close\n\n"),
        "escapes.txt": request(b"GET /a%20b%25.json?x=1 HTTP/1.1\n\nGET /%2e%2e/secret.txt HTTP/1.1\n\n"
                               b"GET /link.txt HTTP/1.1\nConnection: close\n\n"),
        "post.txt": request(b"POST /_reports HTTP/1.1\nContent-Length: 64\nConnection: close\n\n",
                            b'[{"kind":"started","version":"1.0.1","from":"1.0.0","device":"d1"}]'),
        "dashboard.txt": request(b"GET /_releases HTTP/1.1\nConnection: close\n\nDELETE / HTTP/1.1\n\n"),
    })
    corpus("download_headers", {
        "whole": b"\0" + request(b"HTTP/1.1 200 OK\nContent-Length: 5\nAccept-Ranges: bytes\n\n", b"hello"),
        "resumed": b"\1" + request(b"HTTP/1.1 206 Partial Content\nContent-Length: 5\n"
                                    b"Content-Range: bytes 100-104/105\n\n", b"hello"),
        "chunked": b"\0" + request(b"HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n", b"5\r\nhello\r\n0\r\n\r\n"),
        "missing": b"\0" + request(b"HTTP/1.1 404 Not Found\nContent-Length: 0\n\n"),
        "short": b"\1" + request(b"HTTP/1.1 200 OK\nContent-Length: 1000\n\n", b"only this"),
    })
    # The first byte picks the file (see update_json.cpp): 0 client.json, 1 the
    # base configuration, 2 modules, 3 hotfix lists, 4 the stored hotfix maps,
    # 5 the staging state, 6 the roll-back state.
    startup = {"download_version_url": "http://127.0.0.1:9/version.txt", "download_patch_dir": "http://127.0.0.1:9/p",
               "download_patch_dirs": '["http://127.0.0.1:9/b1"]', "wifi_auto_download_size": "4096",
               "is_maintaining": "false", "web_download_urls": {"default": "http://127.0.0.1:9/apk"},
               "hotfix_scripts": ""}
    corpus("update_json", {
        "client": b"\0" + json.dumps({"domain_name": "http://127.0.0.1:9", "client_label": "cn_beta",
                                        "default_channel_no": 1001, "update_public_key": "00" * 32}).encode(),
        "base": b"\1" + json.dumps({"cn_release": json.dumps(startup), "default": startup}).encode(),
        "modules": b"\2" + json.dumps({"modules": {"pvp": {"url": "http://m/pvp", "size": 12}, "bad": 5}}).encode(),
        "hotfix": b"\3" + json.dumps({"1.0.1": {"URL": {"A.lua": "http://127.0.0.1:9/A.lua", "Game/B.lua": "x"},
                                                  "MD5": {"A.lua": "0CC175B9C0F1B6A831C399E269772661"}}}).encode(),
        "stored": b"\4" + json.dumps({"A.lua": "YQ=="}).encode(),
        "staging": b"\5" + json.dumps({"from": "1.0.0", "to": "1.0.2", "replaced": ["Lua64/a.lua.bytes"],
                                         "added": ["Bundle/c"], "starts": 2, "failed": False,
                                         "rolling_back": True}).encode(),
        "rollback": b"\6" + json.dumps({"from": "1.0.2", "to": "1.0.1"}).encode(),
    })
    # Key texts in each form the readers take, and a signature line over the
    # rest of the input (the target's layout); a signature by no key fails.
    import base64
    key = bytes(range(32))
    corpus("update_signature", {
        "public_hex": key.hex().encode(),
        "public_base64": base64.b64encode(key),
        "secret_seed_hex": bytes(range(32, 64)).hex().encode(),
        "secret_base64": base64.b64encode(bytes(range(64))),
        "signed_text": base64.b64encode(bytes(range(64, 128))) + b'\n{"version": "1.0.1"}\n',
    })


def main():
    settings = os.path.join("examples", "demo", "Resources")
    corpus("boot_config", {
        "game_settings": b"\0" + read(settings, "game_settings.json"),
        "log_config": b"\1" + read(settings, "log_config.json"),
        "modules_conf": b"\2" + read("examples", "demo", "StreamingAssets", "modules_conf.json"),
        "versions": b"\3" + b"1.0.2\n1.0.10",
        "pattern": b"\4" + b"Assets/Media/UI/Welcome.txt\n*.txt",
    })
    corpus("i18n_assets", {
        "i18n_config": b"\0" + read(settings, "i18n_config.json"),
        "i18n_pretext": b"\1" + read(settings, "i18n_pretext.json"),
    })
    corpus("resources_manifest", {"assets_manifest.json": read("examples", "demo", "StreamingAssets",
                                                               "assets_manifest.json")})
    scenes = {os.path.basename(p): read(p) for p in glob.glob(os.path.join(DEMO, "Scenes", "*.json"))}
    scenes.update({os.path.basename(p): read(p) for p in glob.glob(os.path.join(DEMO, "Content", "**", "*.prefab"),
                                                                    recursive=True)})
    corpus("scene_form", scenes)
    data = os.path.join(ROOT, "tests", "workbook", "data")
    corpus("workbook_open", {os.path.relpath(p, data).replace(os.sep, "_"): read(p)
                             for p in sorted(glob.glob(os.path.join(data, "**", "*.xlsx"), recursive=True))})

    ping, pong = frame(b"\xa4ping"), frame(b"\xa4pong")
    stream = ping + frame(b"hello\0world") + pong + frame(b"") + frame(bytes(range(256)) * 4)
    corpus("net_decoder", {
        "whole": chunked(stream, 110),          # one chunk of 4071 bytes
        "bytes": chunked(stream, 0),            # one byte at a time
        "odd": chunked(stream, 3),              # chunks of 112
        "bad_magic": chunked(b"ZZ" + pong + ping, 110),
        "too_long": chunked(b"ZM\0\0\0\0\xff\xff\xff\xf0", 110),
    })

    # MessagePack (the keep-alive strings and a map), a packed ">i4Hbs"
    # struct and a message of the fuzzer's protocol f.M (i: int64, s: strings).
    corpus("lua_modules", {
        "msgpack_ping": b"\xa4ping",
        "msgpack_map": b"\x82\xa1a\x01\xa1b\x93\x01\x02\xcd\x01\x00",
        "msgpack_nested": b"\x92\x81\xa2id\xce\x00\x01\x00\x00\xc3",
        "struct": struct.pack(">iHb", -7, 513, 3) + b"name\0",
        "protobuf": b"\x08\x96\x01\x12\x03abc\x12\x00",
    })

    lua_texts = {
        "writer_form.lua": b'{\r\n  ["name"] = "x",\r\n  ["n"] = {\r\n    1,\r\n    2.5,\r\n  },\r\n}\r\n',
        "record.lua": (b'{\n  ["tiny"] = -5,\n  ["count"] = 4000000000.0,\n  ["big"] = 3000000000.0,\n'
                       b'  ["f"] = 1.5E+07,\n  ["name"] = "sword",\n  ["position"] = Vector3(1, 2.5, -3),\n'
                       b'  ["mood"] = Mood.Angry,\n  ["levels"] = { 1, 2, 3, },\n'
                       b'  ["children"] = { { ["name"] = "child", }, },\n'
                       b'  ["stats"] = { ["hp"] = 10, ["rate"] = 0.25, },\n  ["extra"] = { [1] = true, },\n}\n'),
        "forms.lua": (b"-- a comment\n--[==[ a long\ncomment ]==]\n{ 0x1F, -0.5, .5, 1e-3, nil, false, "
                      b"[[long\nstring]], [=[with ]] inside]=], 'single', Color(1, 0, 0, 1), "
                      b"Color32(255, 128, 0, 255), Rect(0, 0, 10, 20), Bounds(0, 0, 0, 1, 1, 1), "
                      b"Quaternion(0, 0, 0, 1), Vector2(1, 2), Vector4(1, 2, 3, 4), Vector2Int(1, 2), "
                      b"Vector3Int(1, 2, 3), Fuzz.Sample(), }\n"),
        "operators.lua": b"a.b:c(...) == ~= <= >= .. # + - * / % ^ ; , ( ) [ ] { } = < > if then end",
    }
    corpus("luatext_lexer", lua_texts)
    corpus("luatext_reader", lua_texts)

    rgba = [bytes([x * 60, y * 80, 200, 255 - x * 10]) for y in range(2) for x in range(3)]
    corpus("png_decode", {
        "rgba_3x2.png": png(3, 2, 6, 8, [b"".join(rgba[y * 3:(y + 1) * 3]) for y in range(2)]),
        "rgb_2x2.png": png(2, 2, 2, 8, [b"\xff\0\0\0\xff\0", b"\0\0\xff\xff\xff\xff"]),
        "gray_4x1.png": png(4, 1, 0, 8, [b"\0\x40\x80\xff"]),
        "gray_alpha_1x1.png": png(1, 1, 4, 8, [b"\x80\x40"]),
        "palette_2x2.png": png(2, 2, 3, 8, [b"\0\1", b"\1\0"], palette=b"\xff\0\0\0\0\xff"),
        "rgb16_1x1.png": png(1, 1, 2, 16, [b"\xff\xff\0\0\x80\x00"]),
        "gray1_8x1.png": png(8, 1, 0, 1, [b"\xa5"]),
        "interlaced_8x8.png": png(8, 8, 2, 8, [b"".join(bytes([x * 30, y * 30, 100]) for x in range(8))
                                               for y in range(8)], interlace=True),
    })
    more_corpora()


if __name__ == "__main__":
    main()
