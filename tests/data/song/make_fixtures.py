#!/usr/bin/env python3
"""Writes the song reader's own MIDI fixtures (run from this folder; needs python3-mido).

tempo-map-format1.mid  division 384, tempo changes in two tracks (one out of
                       order with the other), non-integer tempi, meters,
                       overlapping notes of one pitch
division-100.mid       a division the program converts to 480, short notes
many-tempi.mid         200 tempo changes, one per bar, so that milliseconds
                       accumulate over many segments
"""
import random

import mido
from mido import Message, MetaMessage, MidiFile, MidiTrack


def track(events):
    """events: (absolute tick, message) in any order."""
    t = MidiTrack()
    now = 0
    for tick, msg in sorted(events, key=lambda e: e[0]):
        t.append(msg.copy(time=tick - now))
        now = tick
    return t


def notes(channel, items):
    ev = []
    for tick, note, vel, dur in items:
        ev.append((tick, Message("note_on", channel=channel, note=note, velocity=vel)))
        ev.append((tick + dur, Message("note_off", channel=channel, note=note, velocity=0)))
    return ev


def tempo_map_format1():
    f = MidiFile(type=1, ticks_per_beat=384)
    f.tracks.append(track([
        (0, MetaMessage("track_name", name="Conductor")),
        (0, MetaMessage("set_tempo", tempo=500000)),
        (0, MetaMessage("time_signature", numerator=4, denominator=4)),
        (1536, MetaMessage("set_tempo", tempo=428571)),
        (3072, MetaMessage("set_tempo", tempo=750000)),
        (3072, MetaMessage("time_signature", numerator=3, denominator=4)),
    ]))
    f.tracks.append(track([(0, MetaMessage("track_name", name="Piano"))] + notes(0, [
        (0, 60, 90, 384), (192, 60, 80, 384), (384, 64, 70, 1), (1000, 67, 100, 3000), (4000, 72, 60, 200)])))
    f.tracks.append(track([(768, MetaMessage("set_tempo", tempo=600000))] + notes(9, [
        (0, 36, 100, 10), (768, 38, 100, 10), (2000, 42, 50, 0), (3500, 36, 127, 96)])))
    f.save("tempo-map-format1.mid")


def division_100():
    f = MidiFile(type=0, ticks_per_beat=100)
    f.tracks.append(track([
        (0, MetaMessage("set_tempo", tempo=461538)),
        (400, MetaMessage("set_tempo", tempo=652174)),
    ] + notes(2, [(0, 60, 100, 1), (1, 61, 100, 2), (3, 62, 100, 100), (401, 63, 100, 17), (999, 64, 100, 333)])))
    f.save("division-100.mid")


def many_tempi():
    rng = random.Random(7)
    f = MidiFile(type=1, ticks_per_beat=480)
    f.tracks.append(track([(bar * 1920, MetaMessage("set_tempo", tempo=rng.randint(250000, 1500000)))
                           for bar in range(200)]))
    f.tracks.append(track(notes(0, [(bar * 1920 + 480, 60 + bar % 24, 64, 960) for bar in range(200)])))
    f.save("many-tempi.mid")


if __name__ == "__main__":
    tempo_map_format1()
    division_100()
    many_tempi()
