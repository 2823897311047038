#!/usr/bin/python3
"""What split's stems carry, read back by tools other than ours: for each input format, the
stems' tags (FLAC and Ogg through mutagen, WAV INFO from the RIFF chunks) and their WAV chunks,
and sox reading every WAV stem without a warning. Inputs are made with sox, lame, opusenc and
mutagen.

Usage: stem_tags_check.py <trisep binary>
"""
import os
import struct
import subprocess
import sys
import tempfile

import mutagen.flac
import mutagen.id3

STEMS = ("sines", "transients", "noise")


def run(*args, **kwargs):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, **kwargs)


def sox_input(name, rate, channels, bits, *extra):
    """One second of partials and noise, the same on every run."""
    run("sox", "-V1", "-R", "-n", "-r", str(rate), "-c", str(channels), "-b", str(bits),
        *extra, name, "synth", "1", "sine", "440", "pinknoise", "vol", "0.3")


def sox_pipe_into(command, rate, channels):
    """Like sox_input, as 16-bit WAV piped into an encoder."""
    sox = subprocess.Popen(["sox", "-V1", "-R", "-n", "-r", str(rate), "-c", str(channels),
                            "-b", "16", "-t", "wav", "-", "synth", "1", "sine", "440",
                            "pinknoise", "vol", "0.3"], stdout=subprocess.PIPE)
    run(*command, stdin=sox.stdout)
    sox.wait()


def riff_chunk(chunk_id, body):
    return chunk_id + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")


def append_chunks(path, *chunks):
    """Adds chunks after a WAV's data, as some programs write them, and fixes the RIFF size."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    for chunk in chunks:
        data += chunk
    data[4:8] = struct.pack("<I", len(data) - 8)
    with open(path, "wb") as f:
        f.write(data)


def insert_before_data(path, chunk):
    """Puts a chunk in front of a WAV's data chunk (sox writes it last), as most programs place
    their tags, and fixes the RIFF size."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    at = data.index(b"data", 12)
    data[at:at] = chunk
    data[4:8] = struct.pack("<I", len(data) - 8)
    with open(path, "wb") as f:
        f.write(data)


def info_list(padded_sizes=True, **tags):
    """An INFO list, each value null-terminated. With padded_sizes, a value of odd size is
    padded to an even one that its size includes, as JUCE writes it; else its size is its own
    and a pad byte follows, as most other programs write it."""
    def value(v):
        v = v.encode() + b"\0"
        return v + b"\0" * (len(v) % 2) if padded_sizes else v
    body = b"".join(riff_chunk(k.encode(), value(v)) for k, v in tags.items())
    return riff_chunk(b"LIST", b"INFO" + body)


def read_wav(path):
    """The chunk ids, the format chunk, the INFO tags and the sampler loops (start, end) of a
    WAV; checks its sizes."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", path
    assert struct.unpack("<I", data[4:8])[0] == len(data) - 8, f"{path}: RIFF size"
    ids, fmt, info, loops, pos = [], b"", {}, [], 12
    while pos + 8 <= len(data):
        chunk_id, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        assert len(body) == size, f"{path}: {chunk_id} runs past the end"
        ids.append(chunk_id.decode())
        if chunk_id == b"fmt ":
            fmt = body
        if chunk_id == b"smpl":
            count = struct.unpack("<I", body[28:32])[0]
            loops = [struct.unpack("<II", body[36 + 24 * i + 8:36 + 24 * i + 16])
                     for i in range(count)]
        if chunk_id == b"LIST" and body[:4] == b"INFO":
            p = 4
            while p + 8 <= len(body):
                k, n = body[p:p + 4].decode(), struct.unpack("<I", body[p + 4:p + 8])[0]
                info[k] = body[p + 8:p + 8 + n].rstrip(b"\0").decode()
                p += 8 + n + (n & 1)
        pos += 8 + size + (size & 1)
    return ids, fmt, info, loops


def comments_of(path):
    return [f"{k}={v}" for k, v in mutagen.flac.FLAC(path).tags or []]


def make_inputs():
    # A 24-bit stereo WAV as sox writes it (WAVE_FORMAT_EXTENSIBLE), with INFO tags.
    sox_input("titled.wav", 44100, 2, 24)
    append_chunks("titled.wav", info_list(INAM="Take 3", IART="The Testers"))
    # A WAV with a sampler chunk (one loop) and a title.
    sox_input("looped.wav", 22050, 1, 16)
    smpl = struct.pack("<9I", 0, 0, 45351, 64, 0, 0, 0, 1, 0) + struct.pack(
        "<6I", 1, 0, 100, 5000, 0, 0)
    append_chunks("looped.wav", riff_chunk(b"smpl", smpl), info_list(INAM="Loop"))
    # A WAV tagged as other programs tag one: values of odd size followed by a pad byte that
    # their size leaves out, the standard ids for genre and track, an id no reader knows; read
    # from a file, and from a pipe front to back.
    sox_input("other.wav", 44100, 2, 16)
    insert_before_data("other.wav", info_list(
        padded_sizes=False, IART="Anna", IGNR="Jazz", IXYZ="?", ITRK="4", INAM="Take 5",
        IPRD="Demos", ICMT="Rough", ICRD="2024", ICOP="(c) Anna", ISFT="an editor"))
    # A float WAV without tags.
    sox_input("float.wav", 48000, 1, 32, "-e", "floating-point")
    # FLAC with a repeated name and one no other format knows; one without a title.
    sox_input("tagged.flac", 44100, 2, 16, "--comment", "TITLE=Flac take",
              "--add-comment", "ARTIST=One", "--add-comment", "ARTIST=Two",
              "--add-comment", "ISRC=XX0000000001")
    sox_input("untitled.flac", 44100, 1, 16, "--comment", "ARTIST=Nobody")
    # Ogg Vorbis, its tags through JUCE's reader.
    sox_input("tagged.ogg", 44100, 2, 16, "--comment", "TITLE=Ogg take",
              "--add-comment", "ARTIST=The Testers")
    # MP3 as lame tags it: ID3v2.3 and ID3v1, a comment lame copies under a description, its
    # encoder and the length.
    sox_pipe_into(["lame", "--quiet", "-b", "128", "--tt", "Mp3 take", "--ta", "The Testers",
                   "--tl", "Demos", "--ty", "2024", "--tn", "3/12", "--tc", "Rough mix",
                   "-", "lame.mp3"], 44100, 2)
    # MP3 with ID3v2.4 written by mutagen: several artists in one frame, a user frame, lyrics.
    sox_pipe_into(["lame", "--quiet", "-b", "96", "-", "v24.mp3"], 44100, 1)
    tags = mutagen.id3.ID3()
    tags.add(mutagen.id3.TIT2(encoding=3, text="Second take"))
    tags.add(mutagen.id3.TPE1(encoding=3, text=["Ana", "Bo"]))
    tags.add(mutagen.id3.TXXX(encoding=3, desc="Mood", text="calm"))
    tags.add(mutagen.id3.USLT(encoding=3, lang="eng", desc="", text="La la"))
    tags.add(mutagen.id3.TSSE(encoding=3, text="an encoder"))
    tags.save("v24.mp3", v2_version=4)
    # MP3 with only an ID3v1 tag (ID3v1.1: a track number).
    sox_pipe_into(["lame", "--quiet", "-b", "96", "--id3v1-only", "--tt", "Old take",
                   "--ta", "Timer", "--tn", "7", "-", "v1.mp3"], 44100, 1)
    # Opus, as opusenc tags it (its ENCODER comment included).
    sox_pipe_into(["opusenc", "--quiet", "--serial", "7", "--title", "Opus take",
                   "--artist", "The Testers", "--comment", "ISRC=XX0000000002", "-",
                   "tagged.opus"], 48000, 2)


# Input ("|" in front: piped into standard input), options, the stems' extension, then what
# each stem carries: for a FLAC its comments in order, for a WAV its chunks and its INFO tags
# ("{stem}" stands for the stem's name).
CASES = [
    ("titled.wav", [], ".wav",
     {"chunks": ["JUNK", "fmt ", "LIST", "data"], "fmt": (16, 1),
      "info": {"INAM": "Take 3 ({stem})", "IART": "The Testers"}}),
    ("looped.wav", [], ".wav",
     {"chunks": ["JUNK", "fmt ", "smpl", "LIST", "data"], "fmt": (16, 1),
      "info": {"INAM": "Loop ({stem})"}, "loops": [(100, 5000)]}),
    ("other.wav", [], ".wav",
     {"chunks": ["JUNK", "fmt ", "LIST", "data"], "fmt": (16, 1),
      "info": {"IART": "Anna", "ICMT": "Rough", "ICOP": "(c) Anna", "ICRD": "2024",
               "INAM": "Take 5 ({stem})", "IPRD": "Demos", "ISFT": "an editor",
               "IGNR": "Jazz", "ITRK": "4"}}),
    ("other.wav", ["--format", "flac"], ".flac",
     {"comments": ["TITLE=Take 5 ({stem})", "ARTIST=Anna", "ALBUM=Demos", "COMMENT=Rough",
                   "DATE=2024", "GENRE=Jazz", "TRACKNUMBER=4", "COPYRIGHT=(c) Anna"]}),
    ("|other.wav", ["--format", "flac"], ".flac",
     {"comments": ["TITLE=Take 5 ({stem})", "ARTIST=Anna", "ALBUM=Demos", "COMMENT=Rough",
                   "DATE=2024", "GENRE=Jazz", "TRACKNUMBER=4", "COPYRIGHT=(c) Anna"]}),
    ("float.wav", [], ".wav", {"chunks": ["JUNK", "fmt ", "data"], "fmt": (18, 3), "info": {}}),
    ("titled.wav", ["--bits", "32f"], ".wav",
     {"chunks": ["JUNK", "fmt ", "LIST", "data"], "fmt": (18, 3),
      "info": {"INAM": "Take 3 ({stem})", "IART": "The Testers"}}),
    ("titled.wav", ["--format", "flac"], ".flac",
     {"comments": ["TITLE=Take 3 ({stem})", "ARTIST=The Testers"]}),
    ("tagged.flac", [], ".flac",
     {"comments": ["TITLE=Flac take ({stem})", "ARTIST=One", "ARTIST=Two",
                   "ISRC=XX0000000001"]}),
    ("tagged.flac", ["--format", "wav"], ".wav",
     {"chunks": ["JUNK", "fmt ", "LIST", "data"], "fmt": (16, 1),
      "info": {"INAM": "Flac take ({stem})", "IART": "One"}}),
    ("untitled.flac", [], ".flac", {"comments": ["ARTIST=Nobody"]}),
    ("untitled.flac", ["--format", "wav", "--bits", "24"], ".wav",
     {"chunks": ["JUNK", "fmt ", "LIST", "data"], "fmt": (16, 1),
      "info": {"IART": "Nobody"}}),
    ("tagged.ogg", [], ".wav",
     {"chunks": ["JUNK", "fmt ", "LIST", "data"], "fmt": (18, 3),
      "info": {"INAM": "Ogg take ({stem})", "IART": "The Testers"}}),
    ("lame.mp3", [], ".wav",
     {"chunks": ["JUNK", "fmt ", "LIST", "data"], "fmt": (18, 3),
      "info": {"INAM": "Mp3 take ({stem})", "IART": "The Testers", "IPRD": "Demos",
               "ICRD": "2024", "ITRK": "3", "ICMT": "Rough mix"}}),
    ("lame.mp3", ["--format", "flac"], ".flac",
     {"comments": ["TITLE=Mp3 take ({stem})", "ARTIST=The Testers", "ALBUM=Demos",
                   "DATE=2024", "TRACKNUMBER=3", "TRACKTOTAL=12", "COMMENT=Rough mix"]}),
    ("v24.mp3", ["--format", "flac"], ".flac",
     {"comments": ["TITLE=Second take ({stem})", "ARTIST=Ana", "ARTIST=Bo", "LYRICS=La la",
                   "MOOD=calm"]}),
    ("v1.mp3", ["--format", "flac"], ".flac",
     {"comments": ["TITLE=Old take ({stem})", "ARTIST=Timer", "TRACKNUMBER=7"]}),
    ("tagged.opus", [], ".wav",
     {"chunks": ["JUNK", "fmt ", "LIST", "data"], "fmt": (18, 3),
      "info": {"INAM": "Opus take ({stem})", "IART": "The Testers"}}),
    ("tagged.opus", ["--format", "flac"], ".flac",
     {"comments": ["title=Opus take ({stem})", "artist=The Testers",
                   "ISRC=XX0000000002"]}),
]


def main():
    trisep = os.path.realpath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory() as work:
        os.chdir(work)
        make_inputs()
        for number, (name, options, extension, expected) in enumerate(CASES):
            out = f"out{number}"
            if name.startswith("|"):
                with subprocess.Popen(["cat", name[1:]], stdout=subprocess.PIPE) as cat:
                    run(trisep, "split", "-q", "-", "-o", out, *options, stdin=cat.stdout)
                base = "stdin"
            else:
                run(trisep, "split", "-q", name, "-o", out, *options)
                base = os.path.splitext(name)[0]
            for stem in STEMS:
                path = os.path.join(out, f"{base}.{stem}{extension}")
                where = f"{name} {' '.join(options)} -> {os.path.basename(path)}"
                want = {k: v for k, v in expected.items()}
                if "comments" in want:
                    got = {"comments": comments_of(path)}
                    want["comments"] = [c.replace("{stem}", stem) for c in want["comments"]]
                else:
                    ids, fmt, info, loops = read_wav(path)
                    tag = struct.unpack("<H", fmt[:2])[0] if len(fmt) >= 2 else None
                    got = {"chunks": ids, "fmt": (len(fmt), tag), "info": info}
                    if loops:
                        got["loops"] = loops
                    want["info"] = {k: v.replace("{stem}", stem) for k, v in want["info"].items()}
                    warnings = subprocess.run(["sox", path, "-n"], capture_output=True,
                                              text=True).stderr.strip()
                    if warnings:
                        failures.append(f"{where}: sox says: {warnings}")
                if got != want:
                    failures.append(f"{where}:\n  got  {got}\n  want {want}")
    for failure in failures:
        print("stem_tags_check:", failure, file=sys.stderr)
    if failures:
        return 1
    print(f"stem_tags_check: {len(CASES)} inputs, {len(CASES) * len(STEMS)} stems as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
