#!/usr/bin/env python3
"""Writes ok.wav, the sound of a note filed by a hot key: two short rising tones
with a soft fade, 16-bit mono at 22050 Hz.

    ok.py OUT.wav
"""
import math
import struct
import sys
import wave

RATE = 22050


def tone(frequency, seconds, volume=0.35):
    count = int(RATE * seconds)
    for i in range(count):
        # Ramps at both ends keep the speaker from clicking.
        envelope = min(1.0, i / (RATE * 0.005), (count - i) / (RATE * 0.04))
        yield volume * envelope * math.sin(2 * math.pi * frequency * i / RATE)


def main():
    samples = list(tone(880, 0.07)) + [0.0] * int(RATE * 0.02) + list(tone(1320, 0.11))
    with wave.open(sys.argv[1], "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(s * 32767)) for s in samples))


if __name__ == "__main__":
    main()
