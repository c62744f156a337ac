"""The songs of the demo content set and what each one carries.

Shared by the builder and the checks under tests/demo/, so that both name
the same files. Song n is abc/KD00n.abc; its MIDI file tracks are counted
from 0 (the tempo track) as abc2midi writes them.
"""
PREFIX = "KD"
SONG_COUNT = 7
LIST_COUNT = 3

TAIL_SECONDS = 0.5        # rendered after the last note
CLICK_FRAMES = 220        # 5 ms clicks of the sync song

# Loudness: the program sends each part this volume (CC 7) before it plays,
# and mixes each channel of a multi-channel wave at the default audio track
# volume, with gain (volume / 127)^2. The waves are made to match the MIDI.
PART_VOLUME = 127
AUDIO_TRACK_VOLUME = 80
CHANNEL_GAIN = (127 / AUDIO_TRACK_VOLUME) ** 2
VIDEO_W, VIDEO_H, VIDEO_FPS = 320, 240, 25

PROGRAM_FILE = "KDHELLO.SH"   # the harmless program a page button starts
KEYBOARD_PNG = "Keyboard.png"
FIDDLE_JPEG = "Fiddle.jpg"

# Page buttons: (page, top, left, type, data 1.., text).
ODE_BUTTONS = [
    (0, 8, 400, 0, [], "KDREADME.TXT"),
    (0, 8, 430, 1, [0, 0], "KD005.WAV;Click track;Lesson.htm"),
    (0, 8, 460, 2, [240, 320], "KD006.AVI;Yankee Doodle video"),
    (0, 8, 490, 3, [0, 0], "KD002.MID;Twinkle, Twinkle"),
    (0, 8, 520, 4, [10, 20, 300, 200], "Lesson.htm;Lesson notes"),
    (0, 8, 550, 5, [1, 1, 5, 4, 0, 75, 1], ""),
    (0, 8, 580, 8, [1], ""),
    (1, 8, 370, 8, [0], ""),
    (1, 8, 400, 6, [0], PROGRAM_FILE),
    (1, 8, 430, 7, [2], ""),
    (1, 8, 460, 7, [3, 1, 200], ""),
    (1, 8, 490, 8, [2], "https://example.org/keyfolio/"),
    (1, 8, 520, 8, [3, 1], ""),
    (1, 8, 550, 8, [4, 1, 26, -1, 3, 2, 0, 1, 0, 100], ""),
    (1, 8, 580, 8, [3, 0], ""),
]

SONGS = [
    {"number": 1, "title": "Ode to Joy", "second": "Piano", "composer": "L. van Beethoven (1824)",
     "melody_track": 1, "audio": "stereo", "pages": True,
     "sections": {1: "Phrase 1*", 5: "Phrase 2*"}, "buttons": ODE_BUTTONS, "picture": 2},
    {"number": 2, "title": "Twinkle, Twinkle, Little Star", "second": "Lyrics", "composer": "Traditional",
     "melody_track": 1, "picture": 6},
    {"number": 3, "title": "Greensleeves", "second": "Guitar", "composer": "Traditional English",
     "melody_track": 1, "pages": True, "sections": {2: "Phrase 1*", 6: "Phrase 2*"}, "picture": 3},
    # The four-channel wave: soprano, alto, tenor, bass (file tracks 1, 4, 5, 2).
    {"number": 4, "title": "Old Hundredth", "second": "Four voices", "composer": "Genevan Psalter (1551)",
     "melody_track": 1, "audio": "parts", "audio_tracks": [1, 4, 5, 2], "pages": True,
     "sections": {1: "Line 1*"}},
    # The sync song: its melody (track 2) is panned hard left; the wave's
    # right channel clicks at the melody's note times.
    {"number": 5, "title": "Frere Jacques", "second": "Click sync", "composer": "Traditional French",
     "melody_track": 2, "audio": "clicks"},
    {"number": 6, "title": "Yankee Doodle", "second": "Video", "composer": "Traditional American",
     "melody_track": 1, "audio": "video"},
    {"number": 7, "title": "Yankee Doodle", "second": "Tempo change", "composer": "Traditional American",
     "melody_track": 1, "pages": True, "sections": {1: "Verse*", 5: "Chorus*", 13: "Ending*"}},
]


def base(number):
    return PREFIX + "%03d" % number
