#!/usr/bin/env python3
"""Outside checks over the built demo content set.

usage: check_demo_set.py CHECK SET [--songdump PATH] [--manifest FILE]

CHECK is one of:
  midi      every MIDI file read by songdump and by mido with the same notes
            and tempo map; the songs carry what the set promises (lyrics,
            chords, four voices, tempo and meter changes, the panned melody)
  wav       channels, rate, bits and length as soxi reports them, a margin
            from full scale; the sync song's clicks sit at its MIDI note
            times, right channel only
  overviews every song wave has its ".OVU", the bytes computed here from
            the wave's samples, not a flat line
  bars      the bar arrays and page buttons read back with struct: bar starts
            at the exact sample positions of mido's tempo map, page buttons
            of every type naming files that exist
  archives  unzip -t on every archive; zipinfo -1 lists exactly the pages
            the bar array names, each a bitmap of the page size; screen
            pages white with dark ink, every bar's rectangle ending on a
            bar line of the engraving, bars in reading order
  video     ffprobe on the song video
  records   the content definition, memos and trivia read back: lists,
            titles, pages, parts and switches; a question of each difficulty
  html      every link, picture and help page present; command strings well
            formed

Nothing here shares code with the program or the builder except the song
table (demo/demo_songs.py), which names the files. MANIFEST (the build's
sha256sum list) says which files the set ships: a program run may have added
first-run files to the folder. Exits 1 on a failure.
"""
import html.parser
import json
import os
import re
import struct
import subprocess
import sys
import wave
from fractions import Fraction

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "demo"))
import demo_songs as S  # noqa: E402

RATE = 44100
PAGE_W, PAGE_H = 632, 400
FULL_W, FULL_H = 850, 1100
RENDER_BLOCK = 64
MAX_PEAK = 0.9           # -0.9 dBFS
OVERVIEW_COLUMNS = 620
FAILURES = []


def fail(text):
    FAILURES.append(text)
    print("FAIL " + text)


def check(cond, text):
    if not cond:
        fail(text)
    return cond


def import_mido():
    """mido (and PIL): Debian's packages belong to the system interpreter."""
    try:
        import mido
        import PIL  # noqa: F401
        return mido
    except ImportError:
        system = "/usr/bin/python3"
        if os.path.exists(system) and os.path.realpath(sys.executable) != os.path.realpath(system) \
                and not os.environ.get("KF_MIDO_REEXEC"):
            os.environ["KF_MIDO_REEXEC"] = "1"
            os.execv(system, [system] + sys.argv)
        print("python3-mido or python3-pil is not installed: skipped")
        sys.exit(77)


# ---------------------------------------------------------------- song facts from mido

class Song:
    """A MIDI file as mido reads it: exact times of ticks, bars from the meter map."""

    def __init__(self, mido, path):
        self.mid = mido.MidiFile(path)
        self.ppq = self.mid.ticks_per_beat
        tempos, meters = {0: 500000}, {0: (4, 4)}
        self.notes = []  # (track, tick, channel, note, duration)
        self.controls = []  # (track, tick, channel, control, value)
        self.lyrics = []
        for t, track in enumerate(self.mid.tracks):
            tick, waiting = 0, {}
            for msg in track:
                tick += msg.time
                if msg.type == "set_tempo":
                    tempos[tick] = msg.tempo
                elif msg.type == "time_signature":
                    meters[tick] = (msg.numerator, msg.denominator)
                elif msg.type in ("lyrics", "text") and t > 0 and msg.text.strip() and not msg.text.startswith("@"):
                    self.lyrics.append(msg.text)
                elif msg.type == "control_change":
                    self.controls.append((t, tick, msg.channel, msg.control, msg.value))
                elif msg.type == "note_on" and msg.velocity > 0:
                    waiting.setdefault((msg.channel, msg.note), []).append(len(self.notes))
                    self.notes.append([t, tick, msg.channel, msg.note, 0])
                elif msg.type in ("note_on", "note_off") and waiting.get((msg.channel, msg.note)):
                    n = self.notes[waiting[(msg.channel, msg.note)].pop(0)]
                    n[4] = tick - n[1]
        self.tempo = sorted(tempos.items())
        self.meters = sorted(meters.items())

    def seconds(self, tick):
        us = Fraction(0)
        for k, (t, tempo) in enumerate(self.tempo):
            nxt = self.tempo[k + 1][0] if k + 1 < len(self.tempo) else None
            if nxt is not None and nxt <= tick:
                us += Fraction((nxt - t) * tempo, self.ppq)
            else:
                return (us + Fraction((tick - t) * tempo, self.ppq)) / 1_000_000
        return us / 1_000_000

    def sample(self, tick):
        return round(self.seconds(tick) * RATE)  # Fraction rounds half to even

    def end_tick(self):
        return max(tick + dur for _, tick, _, _, dur in self.notes)

    def bar_ticks(self):
        starts, tick, end = [], 0, self.end_tick()
        while tick < end:
            num, den = [m for t, m in self.meters if t <= tick][-1]
            starts.append(tick)
            tick += num * (4 * self.ppq // den)
        return starts

    def tracks_with_notes(self):
        return sorted({n[0] for n in self.notes})


def songs(mido, folder):
    return {song_def["number"]: Song(mido, os.path.join(folder, S.base(song_def["number"]) + ".MID")) for song_def in S.SONGS}


# ---------------------------------------------------------------- independent readers

def read_bry(path):
    data = open(path, "rb").read()
    n = struct.unpack_from("<i", data, 4)[0]
    pages = struct.unpack_from("<h", data, 14)[0]
    bars = []
    for k in range(n):
        sample, second, page, left, top, right, bottom, length = struct.unpack_from("<iihhhhhB", data, 16 + 50 * k)
        text = data[16 + 50 * k + 19:16 + 50 * k + 19 + length].decode("latin-1")
        bars.append({"sample": sample, "second": second, "page": page, "rect": (left, top, right, bottom),
                     "text": text, "length": length})
    return {"header": data[:16], "n": n, "pages": pages, "bars": bars, "size": len(data)}


def read_zbc(path):
    data = open(path, "rb").read()
    count = struct.unpack_from("<h", data, 0)[0]
    buttons = []
    for k in range(count):
        o = 2 + 183 * k
        page, top, left, kind = struct.unpack_from("<hhhh", data, o)
        values = list(struct.unpack_from("<12h", data, o + 8))
        length = data[o + 32]
        buttons.append({"page": page, "top": top, "left": left, "type": kind, "data": values,
                        "text": data[o + 33:o + 33 + length].decode("latin-1"), "length": length})
    return {"count": count, "buttons": buttons, "size": len(data)}


def read_define(path):
    """Key lines as (KEY=, value) in file order; remarks dropped."""
    lines = []
    for raw in open(path, "rb").read().decode("latin-1").split("\n"):
        line = raw.strip()
        m = re.match(r"([A-Za-z0-9#]+=)(.*)$", line)
        if m:
            lines.append((m.group(1).upper(), m.group(2)))
    return lines


def records(path):
    """Record number -> text of a record text file ("@" + three digits)."""
    text = open(path, "rb").read().decode("latin-1")
    out = {}
    for chunk in text.split("@")[1:]:
        if len(chunk) >= 3 and chunk[:3].isdigit():
            out[int(chunk[:3])] = chunk[3:]
    return out


def soxi(path, flag):
    return subprocess.run(["soxi", flag, path], check=True, capture_output=True, text=True).stdout.strip()


# ---------------------------------------------------------------- checks

def check_midi(folder, songdump):
    mido = import_mido()
    mids = [os.path.join(folder, S.base(s["number"]) + ".MID") for s in S.SONGS]
    compare = os.path.join(ROOT, "tests", "scripts", "compare_songdump_mido.py")
    p = subprocess.run([sys.executable, compare, songdump] + mids, capture_output=True, text=True)
    print(p.stdout.strip())
    check(p.returncode == 0, "songdump and mido disagree")
    check("compared %d files; 0 disagree" % len(mids) in p.stdout, "not every MIDI file was compared")

    all_songs = songs(mido, folder)
    by_title = {}
    for song_def in S.SONGS:
        by_title.setdefault(song_def["title"], []).append(song_def["number"])
    for number, song in all_songs.items():
        parts = song.tracks_with_notes()
        check(2 <= len(parts) + (number == 5) <= 5, "song %d: %d parts with notes" % (number, len(parts)))
    check(any(len(v) == 2 for v in by_title.values()), "no two songs share a title")
    # Lyrics in song 2, chord symbols (the guitar's chords) in song 3.
    check(len(all_songs[2].lyrics) >= 20, "song 2 has %d lyric syllables" % len(all_songs[2].lyrics))
    guitar = [n for n in all_songs[3].notes if n[0] == 3]
    onsets = {}
    for n in guitar:
        onsets[n[1]] = onsets.get(n[1], 0) + 1
    check(guitar and min(onsets.values()) >= 3, "song 3's part 3 does not play chords")
    # Four voices, tempo and meter changes.
    check(len(all_songs[4].tracks_with_notes()) == 4, "song 4 does not have four voices")
    song7 = all_songs[7]
    check(len({t for _, t in song7.tempo}) >= 3 and len({m for _, m in song7.meters}) >= 3,
          "song 7: tempi %s, meters %s" % (song7.tempo, song7.meters))
    # The sync song: the melody's channel panned hard left, and nothing else panned.
    sync = all_songs[5]
    melody = {n[2] for n in sync.notes}
    pans = [(c, v) for _, _, c, ctl, v in sync.controls if ctl == 10]
    check(len(melody) == 1 and pans and all(c in melody and v == 0 for c, v in pans),
          "song 5: melody channels %s, pans %s" % (melody, pans))


def check_wav(folder):
    mido = import_mido()
    all_songs = songs(mido, folder)
    expected = {"stereo": 2, "parts": 4, "clicks": 2}
    wavs = sorted(n for n in os.listdir(folder) if n.upper().endswith(".WAV"))
    want_names = sorted(S.base(s["number"]) + ".WAV" for s in S.SONGS if s.get("audio") in expected)
    check(wavs == want_names, "wave files %s, expected %s" % (wavs, want_names))
    for song_def in S.SONGS:
        if song_def.get("audio") not in expected:
            continue
        path = os.path.join(folder, S.base(song_def["number"]) + ".WAV")
        song = all_songs[song_def["number"]]
        channels, rate, bits, frames = (int(soxi(path, f)) for f in ("-c", "-r", "-b", "-s"))
        length = song.sample(song.end_tick()) + round(S.TAIL_SECONDS * RATE)
        print("%s: %d channels, %d Hz, %d bits, %d frames (%.3f s); song end + tail %d frames"
              % (os.path.basename(path), channels, rate, bits, frames, frames / RATE, length))
        check(channels == expected[song_def["audio"]], "%s: %d channels" % (path, channels))
        check(rate == 44100 and bits == 16, "%s: %d Hz, %d bits" % (path, rate, bits))
        # midirender renders whole blocks; the click track is cut exactly.
        check(0 <= frames - length <= 2 * RENDER_BLOCK, "%s: %d frames, the song gives %d" % (path, frames, length))
        # A margin from full scale: the output limiter is not part of the sound.
        channels, raw = frames_of(path)
        peak = max(abs(x) for x in struct.unpack("<%dh" % (len(raw) // 2), raw)) / 32768
        print("%s: peak %.3f of full scale" % (os.path.basename(path), peak))
        check(peak <= MAX_PEAK, "%s: peak %.3f, over %.2f" % (path, peak, MAX_PEAK))
    check_sync_clicks(os.path.join(folder, S.base(5) + ".WAV"), all_songs[5])
    check_voices(os.path.join(folder, S.base(4) + ".WAV"))
    for song_def in S.SONGS:
        if song_def.get("audio") in ("stereo", "parts"):
            check_first_sound(os.path.join(folder, S.base(song_def["number"]) + ".WAV"), all_songs[song_def["number"]],
                              song_def.get("audio_tracks"))


def check_first_sound(path, song, tracks):
    """Audio and MIDI in step: each channel (each voice of a wave with one
    channel per part) starts to sound within the render block of its first
    note (midirender applies a block's events at its start) and 10 ms."""
    channels, raw = frames_of(path)
    samples = struct.unpack("<%dh" % (len(raw) // 2), raw)
    for c in range(channels):
        first_note = min(t for tr, t, _, _, _ in song.notes if tracks is None or tr == tracks[c])
        want = song.sample(first_note)
        voice = samples[c::channels]
        onset = next((i for i, x in enumerate(voice) if x), None)  # the first sample not silent
        print("%s channel %d: first sound at frame %s, first note at %d" % (os.path.basename(path), c + 1, onset, want))
        check(onset is not None and want - RENDER_BLOCK <= onset <= want + RENDER_BLOCK + RATE // 100,
              "%s channel %d: sound at %s, the first note at %d" % (path, c + 1, onset, want))


def frames_of(path):
    w = wave.open(path) if not open(path, "rb").read(36)[20:22] == b"\xfe\xff" else None
    data = open(path, "rb").read()
    if w is not None:
        return w.getnchannels(), w.readframes(w.getnframes())
    # The extensible header (more than two channels): find the data chunk by hand.
    channels = struct.unpack_from("<H", data, 22)[0]
    i = 12
    while i + 8 <= len(data):
        cid, size = data[i:i + 4], struct.unpack_from("<I", data, i + 4)[0]
        if cid == b"data":
            return channels, data[i + 8:i + 8 + size]
        i += 8 + size + (size & 1)
    raise ValueError("no data chunk in " + path)


def check_sync_clicks(path, song):
    channels, raw = frames_of(path)
    samples = struct.unpack("<%dh" % (len(raw) // 2), raw)
    left, right = samples[0::2], samples[1::2]
    check(not any(left), "the sync song's left channel is not silent")
    onsets = [i for i in range(len(right)) if abs(right[i]) > 1000 and (i == 0 or abs(right[i - 1]) <= 1000)
              and not any(abs(x) > 1000 for x in right[max(0, i - 200):i])]
    want = sorted({song.sample(tick) for _, tick, _, _, _ in song.notes})
    print("sync song: %d clicks, %d note times; first clicks %s, notes %s" % (len(onsets), len(want), onsets[:4], want[:4]))
    check(onsets == want, "the clicks are not at the note times")


def check_voices(path):
    channels, raw = frames_of(path)
    samples = struct.unpack("<%dh" % (len(raw) // 2), raw)
    voices = [samples[c::channels] for c in range(channels)]
    peaks = [max(abs(x) for x in v) for v in voices]
    print("four-voice song: channel peaks %s" % peaks)
    check(all(p > 1000 for p in peaks), "a voice of the four-channel wave is silent")
    check(len({v for v in voices}) == channels, "two channels of the four-channel wave are the same")


def overview_of(path):
    """The 620 overview bytes of a 16-bit wave: frames / 620 frames per column
    (one each when shorter), the peaks of all channels >> 11 (positive in the
    high nibble, negative in the low one)."""
    channels, raw = frames_of(path)
    samples = struct.unpack("<%dh" % (len(raw) // 2), raw)
    frames = len(samples) // channels
    per = max(frames // OVERVIEW_COLUMNS, 1 if frames else 0)
    out = bytearray(OVERVIEW_COLUMNS)
    for c in range(OVERVIEW_COLUMNS):
        if (c + 1) * per > frames:
            break
        column = samples[c * per * channels:(c + 1) * per * channels]
        hi, lo = max(column), max(min(column), -32767)
        out[c] = (max(hi, 0) >> 11) << 4 | (max(-lo, 0) >> 11)
    return bytes(out)


def check_overviews(folder):
    """Every song wave ships the overview the program would build from it,
    and each shows the song's sound (not a flat line)."""
    names = os.listdir(folder)
    waves = sorted(n for n in names if n.upper().endswith(".WAV"))
    ovus = sorted(n for n in names if n.upper().endswith(".OVU"))
    check(ovus == [n[:-4] + ".OVU" for n in waves], "overviews %s for the waves %s" % (ovus, waves))
    check(waves, "no song waves")
    for name in waves:
        ovu = os.path.join(folder, name[:-4] + ".OVU")
        if not os.path.isfile(ovu):
            continue
        got, want = open(ovu, "rb").read(), overview_of(os.path.join(folder, name))
        loud = max(max(b >> 4, b & 15) for b in want)
        print("%s: %d bytes, %d columns sound, loudest nibble %d" % (os.path.basename(ovu), len(got),
                                                                    sum(1 for b in want if b), loud))
        check(got == want, "%s is not the overview of %s" % (ovu, name))
        check(loud >= 2, "%s: the overview is flat (loudest nibble %d)" % (ovu, loud))


def check_bars(folder):
    mido = import_mido()
    all_songs = songs(mido, folder)
    number_of_songs = len(S.SONGS)
    for song_def in S.SONGS:
        base = S.base(song_def["number"])
        path = os.path.join(folder, base + ".BRY")
        if not song_def.get("pages"):
            check(not os.path.exists(path), "%s has a bar array" % base)
            continue
        song = all_songs[song_def["number"]]
        bry = read_bry(path)
        ticks = song.bar_ticks()
        check(bry["size"] == 16 + 50 * bry["n"], "%s: %d bytes for %d bars" % (path, bry["size"], bry["n"]))
        check(bry["n"] == len(ticks), "%s: %d bars, the meter map gives %d" % (path, bry["n"], len(ticks)))
        check(bry["header"][:4] == b"\0" * 4 and bry["header"][8:14] == b"\0" * 6, "%s: header bytes set" % path)
        last_page = bry["bars"][-1]["page"]
        check(bry["pages"] == last_page + 1, "%s: page count %d, last page %d" % (path, bry["pages"], last_page))
        previous_page = 0
        for k, (bar, tick) in enumerate(zip(bry["bars"], ticks)):
            where = "%s bar %d" % (base, k + 1)
            check(bar["sample"] == song.sample(tick), "%s: sample %d, the tempo map gives %d" % (where, bar["sample"], song.sample(tick)))
            check(k == 0 or bar["sample"] > bry["bars"][k - 1]["sample"], "%s: not after the bar before" % where)
            left, top, right, bottom = bar["rect"]
            check(0 <= left < right <= PAGE_W and 0 <= top < bottom <= PAGE_H, "%s: rectangle %s" % (where, bar["rect"]))
            check(previous_page <= bar["page"] <= previous_page + 1, "%s: page %d" % (where, bar["page"]))
            check(0 < bar["length"] <= 31, "%s: text length %d" % (where, bar["length"]))
            section = song_def["sections"].get(k + 1)
            check(bar["text"].endswith("*") == bool(section), "%s: text %r" % (where, bar["text"]))
            previous_page = bar["page"]
        print("%s: %d bars on %d pages, bar starts %s" % (base, bry["n"], bry["pages"], [b["sample"] for b in bry["bars"]][:5]))

    zbcs = sorted(n for n in os.listdir(folder) if n.upper().endswith(".ZBC"))
    check(zbcs == [S.base(1) + ".ZBC"], "page button files %s" % zbcs)
    zbc = read_zbc(os.path.join(folder, S.base(1) + ".ZBC"))
    bry = read_bry(os.path.join(folder, S.base(1) + ".BRY"))
    check(zbc["size"] == 2 + 183 * zbc["count"], "ZBC: %d bytes for %d buttons" % (zbc["size"], zbc["count"]))
    pages = [b["page"] for b in zbc["buttons"]]
    check(pages == sorted(pages), "page buttons not sorted by page: %s" % pages)
    check(sorted({b["type"] for b in zbc["buttons"]}) == list(range(9)), "button types %s" % sorted({b["type"] for b in zbc["buttons"]}))
    for b in zbc["buttons"]:
        where = "button type %d on page %d" % (b["type"], b["page"])
        check(0 <= b["page"] < bry["pages"], "%s: no such page" % where)
        check(0 <= b["left"] <= PAGE_W - 24 and 0 <= b["top"] <= PAGE_H - 15 - 24, "%s: at %d,%d" % (where, b["left"], b["top"]))
        check(b["length"] == len(b["text"]) <= 150, "%s: text length" % where)
        kind, data, text = b["type"], b["data"], b["text"]
        if kind in (0, 1, 2, 3, 4, 6):
            name = text.split(";")[0]
            check(os.path.isfile(os.path.join(folder, name)), "%s: %r is not in the set" % (where, name))
            if kind in (1, 2, 3) and len(text.split(";")) > 2:
                page = text.split(";")[2]
                check(os.path.isfile(os.path.join(folder, page)), "%s: page %r is not in the set" % (where, page))
        if kind == 4:
            check(all(v > 0 for v in data[:4]), "%s: window %s" % (where, data[:4]))
        if kind == 5:
            check(1 <= data[0] <= number_of_songs and 0 <= data[5] <= 200, "%s: data %s" % (where, data))
        if kind == 6:
            program = os.path.join(folder, text)
            check(os.access(program, os.X_OK), "%s: %s is not executable" % (where, text))
            # It is harmless: a shell script that only prints.
            body = open(program).read()
            check(body.startswith("#!/bin/sh\n") and all(l.startswith(("#", "echo ")) for l in body.splitlines() if l),
                  "%s: %s does more than print" % (where, text))
            p = subprocess.run([os.path.abspath(program)], capture_output=True, text=True, timeout=10, cwd=folder)
            check(p.returncode == 0 and "Hello" in p.stdout, "%s: %s did not run" % (where, text))
        if kind == 7:
            check(data[0] in (0, 1, 2, 3) and (data[1] != 1 or 0 < data[2] <= 640), "%s: data %s" % (where, data))
        if kind == 8:
            check(0 <= data[0] <= 4, "%s: selector %d" % (where, data[0]))
            if data[0] == 2:
                check(text.startswith("https://"), "%s: address %r" % (where, text))
            if data[0] == 4:
                check(all(-1 <= f <= 24 for f in data[3:9]) and 0 <= data[2] <= 128, "%s: strum %s" % (where, data))
    print("%s.ZBC: %d buttons, types %s" % (S.base(1), zbc["count"], [b["type"] for b in zbc["buttons"]]))


def check_paper(grey, where):
    """A page for reading: white paper (corners and most of the page) and black ink."""
    w, h = grey.size
    hist = grey.histogram()
    white = sum(hist[250:]) / (w * h)
    check(all(grey.getpixel(p) >= 250 for p in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1))), "%s: corners not white" % where)
    check(white >= 0.8, "%s: %.0f%% of the page is white" % (where, 100 * white))
    check(sum(hist[:64]) >= 0.002 * w * h, "%s: hardly any black ink" % where)


def dark_run(grey, x, top, bottom):
    """The longest run of dark pixels in column x between top and bottom."""
    best = run = 0
    for y in range(top, bottom):
        run = run + 1 if grey.getpixel((x, y)) < 128 else 0
        best = max(best, run)
    return best


def check_bar_lines(grey, bars, where):
    """Each bar's rectangle ends on a bar line (a dark vertical line over most
    of the staves, within two pixels of its right edge), and the bars of a
    page run left to right, line by line, without overlapping."""
    for k, bar in enumerate(bars):
        left, top, right, bottom = bar["rect"]
        x_range = range(max(0, right - 3), min(grey.size[0], right + 2))
        run = max(dark_run(grey, x, top, bottom) for x in x_range)
        check(run >= (bottom - top) // 2, "%s: no bar line at the right of %s (longest dark run %d)" % (where, bar["rect"], run))
        if k:
            pl, pt, pr, pb = bars[k - 1]["rect"]
            same_line = (top, bottom) == (pt, pb) and left >= pr - 2
            check(same_line or top >= pb, "%s: %s does not follow %s" % (where, bar["rect"], bars[k - 1]["rect"]))


def check_archives(folder):
    from PIL import Image
    zips = sorted(n for n in os.listdir(folder) if n.upper().endswith(".ZIP"))
    want = sorted(S.base(s["number"]) + k + ".ZIP" for s in S.SONGS if s.get("pages") for k in ("B", "P"))
    check(zips == want, "archives %s, expected %s" % (zips, want))
    tmp = os.path.join(os.environ.get("TMPDIR", "/tmp"), "kf-demo-archives-%d" % os.getpid())
    for song_def in S.SONGS:
        if not song_def.get("pages"):
            continue
        base = S.base(song_def["number"])
        bry = read_bry(os.path.join(folder, base + ".BRY"))
        pages = bry["pages"]
        kinds = {"B": (["%s%03d.BMP" % (base, p) for p in range(1, pages + 1)], (PAGE_W, PAGE_H)),
                 "P": (["%sP%02d.BMP" % (base, s) for s in range(1, (pages + 1) // 2 + 1)], (FULL_W, FULL_H))}
        for kind, (members, size) in kinds.items():
            path = os.path.join(folder, base + kind + ".ZIP")
            t = subprocess.run(["unzip", "-t", path], capture_output=True, text=True)
            check(t.returncode == 0 and "No errors detected" in t.stdout, "unzip -t %s: %s" % (path, t.stdout[-200:]))
            listed = subprocess.run(["zipinfo", "-1", path], check=True, capture_output=True, text=True).stdout.split()
            check(listed == members, "%s lists %s, the bar array names %s" % (path, listed, members))
            os.makedirs(tmp, exist_ok=True)
            subprocess.run(["unzip", "-q", "-o", "-d", tmp, path], check=True)
            for page, m in enumerate(listed):
                with Image.open(os.path.join(tmp, m)) as img:
                    check(img.format == "BMP" and img.size == size, "%s %s: %s %s" % (path, m, img.format, img.size))
                    grey = img.convert("L")
                    check_paper(grey, "%s %s" % (path, m))
                    if kind == "B":
                        check_bar_lines(grey, [b for b in bry["bars"] if b["page"] == page], "%s %s" % (path, m))
                os.remove(os.path.join(tmp, m))
            print("%s: %s" % (os.path.basename(path), " ".join(listed)))
    if os.path.isdir(tmp):
        os.rmdir(tmp)


def check_video(folder):
    videos = sorted(n for n in os.listdir(folder) if n.upper().endswith((".AVI", ".WMV")))
    want = [S.base(s["number"]) + ".AVI" for s in S.SONGS if s.get("audio") == "video"]
    check(videos == want, "videos %s, expected %s" % (videos, want))
    mido = import_mido()
    for name in videos:
        path = os.path.join(folder, name)
        p = subprocess.run(["ffprobe", "-v", "error", "-show_format", "-show_streams", "-of", "json", path],
                           capture_output=True, text=True)
        check(p.returncode == 0, "ffprobe %s: %s" % (path, p.stderr))
        info = json.loads(p.stdout)
        kinds = sorted(s["codec_type"] for s in info["streams"])
        check(kinds == ["audio", "video"], "%s: streams %s" % (path, kinds))
        v = [s for s in info["streams"] if s["codec_type"] == "video"][0]
        check((v["width"], v["height"]) == (S.VIDEO_W, S.VIDEO_H), "%s: %dx%d" % (path, v["width"], v["height"]))
        song = Song(mido, path[:-4] + ".MID")
        length = float(song.seconds(song.end_tick())) + S.TAIL_SECONDS
        duration = float(info["format"]["duration"])
        print("%s: %s %dx%d, %s; %.3f s, the song %.3f s" % (name, v["codec_name"], v["width"], v["height"],
              [s["codec_name"] for s in info["streams"] if s["codec_type"] == "audio"][0], duration, length))
        check(abs(duration - length) < 0.1, "%s: %.3f s, the song lasts %.3f s" % (path, duration, length))


def check_records(folder, manifest):
    lines = read_define(os.path.join(folder, "DEFINE.TXT"))
    keys = {}
    for k, v in lines:
        keys.setdefault(k, []).append(v)
    one = {k: v[0] for k, v in keys.items()}
    check(one.get("PREFIX=") == S.PREFIX, "PREFIX= %r" % one.get("PREFIX="))
    count = int(one["QZNUMBEROFSONGS="])
    check(count == len(S.SONGS) and 5 <= count <= 8, "QZNUMBEROFSONGS= %d" % count)
    check(int(one["QZNUMBEROFLISTS="]) == 3 and len(one["LISTTITLES="].split("\\")) == 3, "three lists")
    order = [k for k, _ in lines]
    first_table = min(order.index(k) for k in ("LIST=", "SONGTITLE=", "HTMLLOAD=", "KEY=", "TRACKISGUITAR="))
    check(order.index("QZNUMBEROFSONGS=") < first_table and order.index("QZNUMBEROFLISTS=") < first_table,
          "the counts stand after lines that fill per-song tables")
    check(order.index("PREFIX=") < 3, "PREFIX= is not among the first lines")
    lists = {int(v.split("=")[0]): [int(x) for x in v.split("=")[1].split(",")] for v in keys["LIST="]}
    check(sorted(lists[1]) == list(range(1, count + 1)), "list 1 is %s" % lists[1])
    check(sorted(lists) == [1, 2, 3] and all(1 <= s <= count for l in lists.values() for s in l), "lists %s" % lists)
    titles = {}
    for v in keys["SONGTITLE="]:
        n, rest = v.split("=", 1)
        title, second = rest.split("\\")
        titles[int(n)] = (title, second)
        check(0 < len(title) <= 45 and len(second) <= 12, "song %s: title %r, second name %r" % (n, title, second))
    check(sorted(titles) == list(range(1, count + 1)), "titles for songs %s" % sorted(titles))
    names = [t for t, _ in titles.values()]
    check(len(names) - len(set(names)) == 1 and len({s for _, s in titles.values()}) == count,
          "two equal titles with distinct second names: %s" % titles)
    for v in keys["HTMLLOAD="]:
        fields = v.split("=")
        for page in fields[1:3]:
            check(len(page) <= 20 and os.path.isfile(os.path.join(folder, page)), "HTMLLOAD= page %r" % page)
    parts = int(one["NUMBEROFTRACKS="])
    check(len(one["MULTITRACKNAMES="].split("\\")) == parts, "part names %r" % one["MULTITRACKNAMES="])
    check(len(one["TRACKFORCEDCHANNELS="].split(",")) == parts and len(one["TRACKPATCHES="].split(",")) == parts,
          "channels or patches not given for every part")
    song, part = (int(x) for x in one["TRACKISGUITAR="].split("="))
    check(song == 3 and 1 <= part <= parts, "TRACKISGUITAR= %s" % one["TRACKISGUITAR="])
    check(1 <= int(one["PIANOTRACK="]) <= parts, "PIANOTRACK=")
    wave_channels = max(int(soxi(os.path.join(folder, n), "-c")) for n in os.listdir(folder) if n.endswith(".WAV"))
    check(int(one["MAXAUDIOTRACKS="]) >= wave_channels, "MAXAUDIOTRACKS= below %d channels" % wave_channels)
    for key, value in (("DEVELOPERMODE=", "FALSE"), ("SHOWERRORMESSAGES=", "TRUE"), ("USINGSONGMEMOS=", "TRUE"),
                       ("USINGSONGBITMAPS=", "TRUE"), ("USINGSONGHISTORY=", "TRUE"), ("MULTICD=", "FALSE")):
        check(one.get(key) == value, "%s%s, expected %s" % (key, one.get(key), value))
    dev = read_define(os.path.join(folder, "DEFINE.DEV"))
    check([(k, "TRUE" if k == "DEVELOPERMODE=" else v) for k, v in lines] == dev,
          "DEFINE.DEV differs from DEFINE.TXT in more than developer mode")
    # Files the first run builds, never shipped.
    shipped = [l.rstrip("\n").split("  ", 1)[1] for l in open(manifest)] if manifest else os.listdir(folder)
    check(all(os.path.isfile(os.path.join(folder, n)) for n in shipped), "a file of the manifest is missing")
    for name in shipped:
        check(not name.upper().endswith(("TYPES.BIN", ".FAV", ".CF2", ".INI", ".OVB")) and name.upper() != "DATALOC.TXT",
              "%s is shipped" % name)
    check(os.path.isfile(os.path.join(folder, S.PREFIX + "DEFAUL.BMP")), "no default song picture")

    memos = records(os.path.join(folder, S.PREFIX + "MEMO0.TXT"))
    check(sorted(memos) == list(range(1, count + 1)), "memos for songs %s" % sorted(memos))
    check(all(0 < len(m.strip()) < 2000 for m in memos.values()), "a memo is empty or too long")
    trivia = records(os.path.join(folder, S.PREFIX + "TRIV0.TXT"))
    check(sorted(trivia) == list(range(1, len(trivia) + 1)), "trivia records %s are not 1..n" % sorted(trivia))
    levels = set()
    for n, text in trivia.items():
        body = text[1:]
        question, rest = body.split("\\", 1)
        answers, rest = rest.split("^", 1)
        comment, level = rest.split("<", 1)
        answers = answers.split("\\")
        check(len(answers) == 4 and sum("*" in a for a in answers) == 1, "question %d: answers %s" % (n, answers))
        check(level[:1] in ("1", "2", "3"), "question %d: difficulty %r" % (n, level[:1]))
        levels.add(level[:1])
    check(levels == {"1", "2", "3"}, "difficulties %s" % sorted(levels))
    # The record reader drops line feeds and counts carriage returns as blanks.
    for name in (S.PREFIX + "MEMO0.TXT", S.PREFIX + "TRIV0.TXT", "DEFINE.TXT"):
        data = open(os.path.join(folder, name), "rb").read()
        check(data.count(b"\n") == data.count(b"\r\n"), "%s has bare line feeds" % name)
    print("DEFINE.TXT: %d key lines, %d songs, lists %s; %d memos; %d questions" % (len(lines), count, lists, len(memos), len(trivia)))


class Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.links, self.pictures, self.anchors = [], [], set()

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "a" and "href" in a:
            self.links.append(a["href"])
        if tag == "a" and "name" in a:
            self.anchors.add(a["name"])
        if "id" in a:
            self.anchors.add(a["id"])
        if tag == "img":
            self.pictures.append(a.get("src", ""))


def command_problem(command, folder):
    """Why a command string is not well formed, or None."""
    fields = command[1:].split("=", 13)
    numbers = fields[:13]
    text = fields[13] if len(fields) > 13 else ""
    if not all(re.fullmatch(r"-?\d+", f) for f in numbers):
        return "a field is not a number"
    kind = int(numbers[0])
    data = [int(f) for f in numbers[1:]]
    if not 0 <= kind <= 8:
        return "type %d" % kind
    needs_text = kind in (0, 1, 2, 3, 4, 6) or (kind == 8 and data and data[0] == 2)
    if needs_text:
        if len(numbers) != 13 or not text:
            return "a text needs all twelve data fields before it"
        if kind != 8 and not os.path.isfile(os.path.join(folder, text.split(";")[0])):
            return "%r is not in the set" % text.split(";")[0]
    elif len(fields) > 13:
        return "a text where none is used"
    if kind == 5 and not 1 <= data[0] <= len(S.SONGS):
        return "song %d" % data[0]
    if kind == 8 and (not data or not 0 <= data[0] <= 4):
        return "selector"
    return None


def check_html(folder):
    pages = sorted(n for n in os.listdir(folder) if n.lower().endswith(".htm"))
    parsed = {}
    for name in pages:
        p = Links()
        p.feed(open(os.path.join(folder, name), encoding="latin-1").read())
        parsed[name] = p
    required = ["Chapters.htm", "Contents.htm", S.PREFIX + "ABOUT.HTM"] + \
        ["%sH%s.HTM" % (S.PREFIX, n) for n in ("001", "002", "003", "004", "005", "006", "007", "008", "010", "011", "022")]
    for name in required:
        check(name in parsed, "page %s missing" % name)
    kinds = {"page": 0, "command": 0, "combined": 0, "media": 0, "close": 0, "web": 0, "picture": 0}

    def target(page, ref):
        name, _, anchor = ref.partition("#")
        if not check(name in parsed, "%s: link to %r, no such page (names are exact)" % (page, ref)):
            return
        if anchor:
            check(anchor in parsed[name].anchors, "%s: %r has no anchor %r" % (page, name, anchor))
        kinds["page"] += 1

    for name, p in parsed.items():
        for ref in p.links:
            if ref.startswith("="):
                problem = command_problem(ref, folder)
                check(problem is None, "%s: command %r: %s" % (name, ref, problem))
                kinds["command"] += 1
            elif ref.startswith("%"):
                fields = ref[1:].split(",")
                check(len(fields) == 3 and ".HTM" in ref.upper(), "%s: combined link %r" % (name, ref))
                for f in fields[:2]:
                    if f:
                        target(name, f)
                if fields[2:] and fields[2]:
                    problem = command_problem(fields[2], folder) if fields[2].startswith("=") else "not a command"
                    check(problem is None, "%s: combined link %r: %s" % (name, ref, problem))
                kinds["combined"] += 1
            elif ref.upper() == "CLOSE":
                kinds["close"] += 1
            elif ref.startswith("https://"):
                kinds["web"] += 1
            elif ref.upper().endswith((".MID", ".WAV", ".AVI")):
                check(os.path.isfile(os.path.join(folder, ref)), "%s: media %r missing" % (name, ref))
                kinds["media"] += 1
            elif ref.startswith("$"):
                target(name, ref[1:])
            else:
                target(name, ref)
        for src in p.pictures:
            path = os.path.join(folder, src)
            if check(os.path.isfile(path), "%s: picture %r missing" % (name, src)):
                head = open(path, "rb").read(8)
                check(head.startswith(b"\x89PNG\r\n\x1a\n") if src.lower().endswith(".png") else head.startswith(b"\xff\xd8\xff"),
                      "%s: %r is not the picture its name says" % (name, src))
                kinds["picture"] += 1
    pictures = {s.lower().rsplit(".", 1)[-1] for p in parsed.values() for s in p.pictures}
    check({"png", "jpg"} <= pictures, "pictures of kinds %s" % pictures)
    for key in ("command", "combined", "media", "close"):
        check(kinds[key] > 0, "no %s links" % key)
    print("%d pages; links: %s" % (len(parsed), kinds))


def main():
    args = sys.argv[1:]
    options = {}
    for flag in ("--songdump", "--manifest"):
        if flag in args:
            i = args.index(flag)
            options[flag] = args[i + 1]
            del args[i:i + 2]
    songdump, manifest = options.get("--songdump"), options.get("--manifest")
    if len(args) != 2:
        print(__doc__)
        return 2
    name, folder = args
    checks = {"midi": lambda: check_midi(folder, songdump), "wav": lambda: check_wav(folder),
              "bars": lambda: check_bars(folder), "archives": lambda: check_archives(folder),
              "video": lambda: check_video(folder), "records": lambda: check_records(folder, manifest),
              "html": lambda: check_html(folder), "overviews": lambda: check_overviews(folder)}
    if name not in checks:
        print(__doc__)
        return 2
    import_mido()
    checks[name]()
    print("%s: %s" % (name, "%d failures" % len(FAILURES) if FAILURES else "ok"))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
