#!/usr/bin/env python3
"""Builds the demo content set:
make_demo.py OUT_FOLDER --midirender PATH --overviewfile PATH --demopages PATH
             [--manifest FILE].

Everything comes from the text sources in this folder: the tunes are ABC
text (abc/) that abc2midi turns into MIDI; the song audio is rendered from
each song's own MIDI file by midirender (so audio and MIDI are in step by
construction) at the level the program plays the MIDI, and joined or made
by sox; the audio overviews by overviewfile; the video by ffmpeg; the page
bitmaps are engraved from each song's MIDI file by demopages, with the
program's own notation page painter, which also says where each bar stands
on them for the bar array; song pictures and HTML pictures are drawn here
with PIL; the page archives are made by zip. The result is byte-identical
from run to run: fixed file times (SOURCE_DATE_EPOCH, UTC) and modes for
zip, bit-exact ffmpeg, no clocks or random numbers anywhere.

The set is built in a fresh folder beside OUT_FOLDER and then put in its
place, so a failed build never leaves a half-made set behind.
"""
import argparse
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
from fractions import Fraction

try:
    from PIL import Image, ImageDraw, ImageFont
except ImportError:
    # Debian's python3-pil belongs to the system interpreter.
    system = "/usr/bin/python3"
    if os.path.exists(system) and os.path.realpath(sys.executable) != os.path.realpath(system) \
            and not os.environ.get("KF_PIL_REEXEC"):
        os.environ["KF_PIL_REEXEC"] = "1"
        os.execv(system, [system] + sys.argv)
    raise

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import demo_songs as S  # noqa: E402

RATE = 44100
DEFAULT_EPOCH = 1704067200  # 2024-01-01 00:00:00 UTC


# ---------------------------------------------------------------- MIDI facts

def read_vlq(data, i):
    value = 0
    while True:
        b = data[i]
        i += 1
        value = (value << 7) | (b & 0x7F)
        if not b & 0x80:
            return value, i


def read_midi(path):
    """The facts the set needs from a Standard MIDI File: resolution, tempo
    map [(tick, us per quarter)], meters [(tick, num, den)], and per file
    track the notes [(tick, channel 0..15, note, duration)]."""
    data = open(path, "rb").read()
    assert data[:4] == b"MThd"
    _, ntracks, division = struct.unpack(">HHH", data[8:14])
    i = 8 + struct.unpack(">I", data[4:8])[0]
    tempos, meters, tracks = {}, {}, []
    for _ in range(ntracks):
        assert data[i:i + 4] == b"MTrk"
        end = i + 8 + struct.unpack(">I", data[i + 4:i + 8])[0]
        i += 8
        tick, status, notes, open_notes = 0, 0, [], {}
        while i < end:
            delta, i = read_vlq(data, i)
            tick += delta
            if data[i] & 0x80:
                status = data[i]
                i += 1
            if status == 0xFF:
                kind = data[i]
                length, i = read_vlq(data, i + 1)
                payload = data[i:i + length]
                i += length
                if kind == 0x51:
                    tempos[tick] = int.from_bytes(payload, "big")
                elif kind == 0x58:
                    meters[tick] = (payload[0], 1 << payload[1])
                elif kind == 0x2F:
                    break
            elif status in (0xF0, 0xF7):
                length, i = read_vlq(data, i)
                i += length
            else:
                kind, channel = status & 0xF0, status & 0x0F
                size = 1 if kind in (0xC0, 0xD0) else 2
                args = data[i:i + size]
                i += size
                if kind == 0x90 and args[1] > 0:
                    open_notes.setdefault((channel, args[0]), []).append(len(notes))
                    notes.append([tick, channel, args[0], 0])
                elif kind in (0x80, 0x90):
                    waiting = open_notes.get((channel, args[0]))
                    if waiting:
                        n = notes[waiting.pop(0)]
                        n[3] = tick - n[0]
        i = end
        tracks.append([tuple(n) for n in notes])
    tmap = {0: 500000}
    tmap.update(tempos)
    if 0 not in meters:
        meters[0] = (4, 4)
    return {"ppq": division, "tempo": sorted(tmap.items()), "meters": sorted(meters.items()), "tracks": tracks}


def tick_to_sample(song, tick):
    """The exact 44.1 kHz sample position of a tick, rounded half to even."""
    ppq, us = song["ppq"], Fraction(0)
    tmap = song["tempo"]
    for k, (t, tempo) in enumerate(tmap):
        nxt = tmap[k + 1][0] if k + 1 < len(tmap) else None
        if nxt is not None and nxt <= tick:
            us += Fraction((nxt - t) * tempo, ppq)
        else:
            us += Fraction((tick - t) * tempo, ppq)
            break
    return round(us * RATE / 1_000_000)


def song_end_tick(song):
    return max(t + d for track in song["tracks"] for t, _, _, d in track)


def bar_starts(song):
    """Tick of every bar that starts before the song's end, bar 1 first."""
    ppq, end = song["ppq"], song_end_tick(song)
    meters = song["meters"]
    starts, tick, k = [], 0, 0
    while tick < end:
        while k + 1 < len(meters) and meters[k + 1][0] <= tick:
            k += 1
        num, den = meters[k][1]
        starts.append(tick)
        tick += num * (4 * ppq // den)
    return starts


# ---------------------------------------------------------------- bar arrays

PAGE_W, PAGE_H = 632, 400            # screen pages
FULL_W, FULL_H = 850, 1100           # full pages: 8.5 x 11 inches at 100 dpi
# The engraving of a screen page: two systems of two bars, at a size that
# reads well in the page pane (the staff about 10 pixels a space).
ENGRAVING = ["--screen", "%dx%d" % (PAGE_W, PAGE_H), "--full", "%dx%d" % (FULL_W, FULL_H),
             "--dpi", "60", "--font-percent", "300", "--bars-per-line", "2", "--systems", "2"]


# The piano songs: their bass track is the left hand, engraved on the bass
# staff under the melody.
PIANO_LEFT_HAND = {1: 2, 2: 2}


def engrave(demopages, mid, song_def, folder, base):
    """The song's melody engraved by the program's page painter into screen
    pages BASEnnn.BMP and full pages BASEPnn.BMP in folder; returns
    {bar: (screen page from 0, (l, t, r, b))} as the painter laid it out."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", LC_ALL="C.UTF-8")
    for v in ("QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI", "QT_ENABLE_HIGHDPI_SCALING"):
        env.pop(v, None)
    cmd = [demopages, mid, folder, base, "--track", str(song_def["melody_track"]),
           "--title", song_def["title"], "--composer", song_def["composer"]] + ENGRAVING
    if song_def["number"] in PIANO_LEFT_HAND:
        cmd += ["--left-hand", str(PIANO_LEFT_HAND[song_def["number"]])]
    p = subprocess.run(cmd, capture_output=True, text=True, env=env)
    if p.returncode != 0:
        sys.exit("make_demo.py: demopages failed on %s:\n%s" % (base, p.stderr))
    layout = {}
    for line in p.stdout.splitlines():
        kind, bar, _tick, page, l, t, r, b = line.split()
        assert kind == "bar"
        layout[int(bar)] = (int(page) - 1, (int(l), int(t), int(r), int(b)))
    return layout


def make_bars(song, song_def, layout):
    """[(sample, page, (l, t, r, b), text, start tick, end tick)] for every bar;
    the pages and rectangles where the engraving drew each bar."""
    starts = bar_starts(song)
    end = song_end_tick(song)
    missing = [n + 1 for n in range(len(starts)) if n + 1 not in layout]
    if missing:
        sys.exit("make_demo.py: the engraving of song %d has no bars %s" % (song_def["number"], missing))
    bars = []
    for n, tick in enumerate(starts):
        page, rect = layout[n + 1]
        text = song_def["sections"].get(n + 1, "Bar %d" % (n + 1))
        nxt = starts[n + 1] if n + 1 < len(starts) else end
        bars.append((tick_to_sample(song, tick), page, rect, text, tick, nxt))
    return bars


def bry_bytes(bars):
    out = bytearray(struct.pack("<iIiHh", 0, len(bars), 0, 0, bars[-1][1] + 1))
    assert len(out) == 16
    for sample, page, (l, t, r, b), text, _, _ in bars:
        raw = text.encode("ascii")[:31]
        out += struct.pack("<iihhhhh", sample, 0, page, l, t, r, b)
        out += bytes([len(raw)]) + raw.ljust(31, b"\0")
    return bytes(out)


def zbc_bytes(buttons):
    buttons = sorted(buttons, key=lambda b: b[0])  # stable: equal pages keep their order
    out = bytearray(struct.pack("<h", len(buttons)))
    for page, top, left, kind, data, text in buttons:
        raw = text.encode("ascii")
        assert len(raw) <= 150 and len(data) <= 12
        out += struct.pack("<hhhh", page, top, left, kind)
        out += struct.pack("<12h", *(list(data) + [0] * (12 - len(data))))
        out += bytes([len(raw)]) + raw.ljust(150, b"\0")
    assert len(out) == 2 + 183 * len(buttons)
    return bytes(out)


# ---------------------------------------------------------------- pictures

PALETTE = [
    (255, 255, 255),  # 0 paper
    (0, 0, 0),        # 1 ink
    (40, 80, 200),    # 2 bar frame
    (200, 40, 40),    # 3 bar number
    (150, 150, 150),  # 4 staff line
    (250, 240, 200),  # 5 warm background
    (60, 140, 60),    # 6 green
]


def paletted(w, h, fill=0):
    img = Image.new("P", (w, h), fill)
    flat = [c for rgb in PALETTE for c in rgb]
    img.putpalette(flat + [0] * (768 - len(flat)))
    return img


FONT = ImageFont.load_default()


def draw_song_picture(label, colour):
    img = paletted(160, 120, 5)
    d = ImageDraw.Draw(img)
    d.rectangle((0, 0, 159, 119), outline=colour)
    d.ellipse((50, 20, 110, 80), outline=colour, width=3)
    d.line((110, 50, 110, 5), fill=colour, width=3)
    d.text((10, 95), label, fill=1, font=FONT)
    return img


def draw_keyboard_png(path):
    img = Image.new("RGB", (280, 80), (255, 255, 255))
    d = ImageDraw.Draw(img)
    for k in range(14):
        d.rectangle((k * 20, 0, k * 20 + 19, 79), outline=(0, 0, 0))
    for k in range(13):
        if k % 7 not in (2, 6):
            d.rectangle((k * 20 + 13, 0, k * 20 + 26, 48), fill=(0, 0, 0))
    img.save(path, format="PNG", optimize=False)


def draw_fiddle_jpeg(path):
    img = Image.new("RGB", (200, 150), (0, 0, 0))
    d = ImageDraw.Draw(img)
    for y in range(150):
        d.line((0, y, 199, y), fill=(120 + y // 2, 80 + y // 3, 40))
    d.ellipse((60, 70, 140, 140), fill=(110, 50, 20))
    d.ellipse((70, 20, 130, 80), fill=(110, 50, 20))
    d.rectangle((96, 0, 104, 120), fill=(20, 10, 5))
    img.save(path, format="JPEG", quality=85, optimize=False, progressive=False)


# ---------------------------------------------------------------- outside tools

def run(cmd, **kw):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, **kw)


def only_track(src, keep, dst):
    """A copy of a format-1 file with the tempo track and one other track;
    the chunks are copied byte for byte."""
    data = open(src, "rb").read()
    ntracks = struct.unpack(">H", data[10:12])[0]
    i = 8 + struct.unpack(">I", data[4:8])[0]
    chunks = []
    for _ in range(ntracks):
        end = i + 8 + struct.unpack(">I", data[i + 4:i + 8])[0]
        chunks.append(data[i:end])
        i = end
    head = data[:10] + struct.pack(">H", 2) + data[12:8 + struct.unpack(">I", data[4:8])[0]]
    with open(dst, "wb") as f:
        f.write(head + chunks[0] + chunks[keep])


def with_part_volume(src, dst):
    """A copy that starts every track with the part volume the program sends
    on each of the track's channels before it plays, so the rendered audio
    is as loud as the song played as MIDI."""
    data = open(src, "rb").read()
    ntracks = struct.unpack(">H", data[10:12])[0]
    i = 8 + struct.unpack(">I", data[4:8])[0]
    out = bytearray(data[:i])
    for _ in range(ntracks):
        end = i + 8 + struct.unpack(">I", data[i + 4:i + 8])[0]
        body = data[i + 8:end]
        channels = sorted(read_midi_track_channels(body))
        head = b"".join(bytes([0, 0xB0 | c, 7, S.PART_VOLUME]) for c in channels)
        out += b"MTrk" + struct.pack(">I", len(head) + len(body)) + head + body
        i = end
    write(dst, bytes(out))


def read_midi_track_channels(body):
    """The channels of a track's channel messages."""
    i, status, channels = 0, 0, set()
    while i < len(body):
        _, i = read_vlq(body, i)
        if body[i] & 0x80:
            status = body[i]
            i += 1
        if status == 0xFF:
            length, i = read_vlq(body, i + 1)
            i += length
        elif status in (0xF0, 0xF7):
            length, i = read_vlq(body, i)
            i += length
        else:
            channels.add(status & 0x0F)
            i += 1 if status & 0xF0 in (0xC0, 0xD0) else 2
    return channels


def render(midirender, mid, wav):
    louder = wav + ".mid"
    with_part_volume(mid, louder)
    run([midirender, louder, wav, "--tail", str(S.TAIL_SECONDS)])
    os.remove(louder)


def wav_frames(path):
    return int(subprocess.run(["soxi", "-s", path], check=True, capture_output=True, text=True).stdout)


def sox(*args):
    # -D: no dither, so that every run writes the same samples.
    run(["sox", "-D"] + list(args))


def silence(path, frames):
    sox("-r", str(RATE), "-c", "1", "-n", "-b", "16", path, "trim", "0", "%ds" % frames)


def click_track(song, track, frames, tmp, out):
    """A stereo wave: silent left, a 5 ms click in the right channel at every
    note-on of the track."""
    click = os.path.join(tmp, "click.wav")
    sox("-r", str(RATE), "-c", "1", "-n", "-b", "16", click, "synth", "%ds" % S.CLICK_FRAMES,
         "square", "1500", "gain", "-6")
    pieces, at = [], 0
    for n, tick in enumerate(sorted({t for t, _, _, _ in song["tracks"][track]})):
        pos = tick_to_sample(song, tick)
        assert pos >= at, "notes closer than a click"
        if pos > at:
            gap = os.path.join(tmp, "gap%03d.wav" % n)
            silence(gap, pos - at)
            pieces.append(gap)
        pieces.append(click)
        at = pos + S.CLICK_FRAMES
    tail = os.path.join(tmp, "gapend.wav")
    silence(tail, frames - at)
    right = os.path.join(tmp, "right.wav")
    left = os.path.join(tmp, "left.wav")
    sox(*pieces, tail, right)
    silence(left, frames)
    sox("-M", left, right, out)


def video(midirender, mid, tmp, out):
    wav = os.path.join(tmp, "video-audio.wav")
    render(midirender, mid, wav)
    seconds = "%.6f" % (wav_frames(wav) / RATE)
    run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y",
         "-f", "lavfi", "-i", "testsrc=size=%dx%d:rate=%d" % (S.VIDEO_W, S.VIDEO_H, S.VIDEO_FPS),
         "-i", wav, "-t", seconds, "-map", "0:v", "-map", "1:a",
         "-c:v", "mpeg4", "-q:v", "6", "-g", "25", "-threads", "1",
         "-c:a", "pcm_s16le", "-ar", "22050", "-ac", "1",
         "-map_metadata", "-1", "-fflags", "+bitexact", "-flags:v", "+bitexact", "-flags:a", "+bitexact",
         out])


def zip_members(folder, names, archive, epoch):
    """zip, with fixed times and modes and no extra attributes, members in the given order."""
    for name in names:
        p = os.path.join(folder, name)
        os.chmod(p, 0o644)
        os.utime(p, (epoch, epoch))
    env = dict(os.environ, TZ="UTC")
    run(["zip", "-X", "-D", "-9", "-q", archive] + names, cwd=folder, env=env)


# ---------------------------------------------------------------- the set

def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


TOOLS = ("abc2midi", "sox", "soxi", "ffmpeg", "zip")


def build(out, midirender, overviewfile, demopages, epoch):
    missing = [t for t in TOOLS if not shutil.which(t)]
    if missing:
        sys.exit("make_demo.py: %s not found; scripts/setup installs them" % ", ".join(missing))
    tmp = tempfile.mkdtemp(prefix="kfdemo-")
    try:
        _build(out, midirender, overviewfile, demopages, epoch, tmp)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def _build(out, midirender, overviewfile, demopages, epoch, tmp):
    content = os.path.join(HERE, "content")
    for name in sorted(os.listdir(content)):
        data = open(os.path.join(content, name), "rb").read()
        if name.endswith(".TXT"):
            # Windows text: the record reader counts a carriage return as a
            # blank and drops line feeds, so words across lines stay apart.
            data = data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
        write(os.path.join(out, name), data)
    os.chmod(os.path.join(out, S.PROGRAM_FILE), 0o755)

    define = open(os.path.join(out, "DEFINE.TXT"), "rb").read()
    assert b"DEVELOPERMODE=FALSE" in define
    write(os.path.join(out, "DEFINE.DEV"), define.replace(b"DEVELOPERMODE=FALSE", b"DEVELOPERMODE=TRUE"))

    songs = {}
    for song_def in S.SONGS:
        base = S.PREFIX + "%03d" % song_def["number"]
        mid = os.path.join(out, base + ".MID")
        run(["abc2midi", os.path.join(HERE, "abc", base + ".abc"), "-o", mid, "-NCOM", "-silent"])
        songs[song_def["number"]] = song = read_midi(mid)
        audio = song_def.get("audio")
        if audio == "stereo":
            render(midirender, mid, os.path.join(out, base + ".WAV"))
        elif audio == "parts":
            monos = []
            for track in song_def["audio_tracks"]:
                part_mid = os.path.join(tmp, "%s-%d.mid" % (base, track))
                part_wav = os.path.join(tmp, "%s-%d.wav" % (base, track))
                mono = os.path.join(tmp, "%s-%d-mono.wav" % (base, track))
                only_track(mid, track, part_mid)
                render(midirender, part_mid, part_wav)
                # The program mixes each channel of the file at the default
                # audio track volume: this gain brings it back to the MIDI's level.
                sox(part_wav, mono, "remix", "1", "vol", "%.6f" % S.CHANNEL_GAIN)
                monos.append(mono)
            frames = max(wav_frames(m) for m in monos)
            padded = []
            for m in monos:
                p = m[:-4] + "-pad.wav"
                sox(m, p, "pad", "0", "%ds" % (frames - wav_frames(m)))
                padded.append(p)
            sox("-M", *padded, os.path.join(out, base + ".WAV"))
        elif audio == "clicks":
            frames = tick_to_sample(song, song_end_tick(song)) + round(S.TAIL_SECONDS * RATE)
            click_track(song, song_def["melody_track"], frames, tmp, os.path.join(out, base + ".WAV"))
        elif audio == "video":
            video(midirender, mid, tmp, os.path.join(out, base + ".AVI"))

        if song_def.get("pages"):
            pagedir = os.path.join(tmp, base + "-pages")
            os.makedirs(pagedir)
            bars = make_bars(song, song_def, engrave(demopages, mid, song_def, pagedir, base))
            write(os.path.join(out, base + ".BRY"), bry_bytes(bars))
            pages = bars[-1][1] + 1
            bnames = ["%s%03d.BMP" % (base, page) for page in range(1, pages + 1)]
            pnames = ["%sP%02d.BMP" % (base, sheet) for sheet in range(1, (pages + 1) // 2 + 1)]
            made = sorted(os.listdir(pagedir))
            if made != sorted(bnames + pnames):
                sys.exit("make_demo.py: %s: the engraving made %s, the bar array needs %s" % (base, made, bnames + pnames))
            bdir = os.path.join(tmp, base + "-B")
            pdir = os.path.join(tmp, base + "-P")
            os.makedirs(bdir)
            os.makedirs(pdir)
            for name in bnames:
                os.rename(os.path.join(pagedir, name), os.path.join(bdir, name))
            for name in pnames:
                os.rename(os.path.join(pagedir, name), os.path.join(pdir, name))
            zip_members(bdir, bnames, os.path.join(out, base + "B.ZIP"), epoch)
            zip_members(pdir, pnames, os.path.join(out, base + "P.ZIP"), epoch)
        if song_def.get("buttons"):
            write(os.path.join(out, base + ".ZBC"), zbc_bytes(song_def["buttons"]))
        if song_def.get("picture"):
            draw_song_picture(song_def["title"][:24], song_def["picture"]).save(os.path.join(out, base + ".BMP"), format="BMP")

    # The audio overviews the timeline draws, made by the program's own code.
    waves = sorted(n for n in os.listdir(out) if n.endswith(".WAV"))
    run([overviewfile] + [os.path.join(out, n) for n in waves])

    draw_song_picture("Keyfolio demo", 2).save(os.path.join(out, S.PREFIX + "DEFAUL.BMP"), format="BMP")
    draw_keyboard_png(os.path.join(out, S.KEYBOARD_PNG))
    draw_fiddle_jpeg(os.path.join(out, S.FIDDLE_JPEG))


def write_manifest(folder, path):
    """sha256sum lines of the set as built. The program may add first-run
    files (the song-type index) to a writable data folder later; this list
    says what the set itself holds."""
    lines = []
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            lines.append("%s  %s\n" % (hashlib.sha256(f.read()).hexdigest(), name))
    tmp = path + ".new"
    with open(tmp, "w") as f:
        f.writelines(lines)
    os.replace(tmp, path)


def main():
    ap = argparse.ArgumentParser(description="Builds the demo content set.")
    ap.add_argument("out")
    ap.add_argument("--midirender", required=True)
    ap.add_argument("--overviewfile", required=True)
    ap.add_argument("--demopages", required=True)
    ap.add_argument("--manifest", help="where to write the sha256sum list of the set (outside it)")
    args = ap.parse_args()
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", DEFAULT_EPOCH))
    out = os.path.abspath(args.out)
    parent = os.path.dirname(out)
    os.makedirs(parent, exist_ok=True)
    fresh = tempfile.mkdtemp(prefix=".demo-new-", dir=parent)
    try:
        build(fresh, os.path.abspath(args.midirender), os.path.abspath(args.overviewfile), os.path.abspath(args.demopages),
              epoch)
        os.chmod(fresh, 0o755)
        if os.path.exists(out):
            old = tempfile.mkdtemp(prefix=".demo-old-", dir=parent)
            os.rename(out, os.path.join(old, "set"))
            os.rename(fresh, out)
            shutil.rmtree(old)
        else:
            os.rename(fresh, out)
    except BaseException:
        shutil.rmtree(fresh, ignore_errors=True)
        raise
    if args.manifest:
        write_manifest(out, os.path.abspath(args.manifest))


if __name__ == "__main__":
    main()
