#!/usr/bin/env python3
"""Kills the running program with SIGKILL at random moments while notes are added,
appended, edited, moved and deleted through its request channel, then checks what
is on disk.

After every kill the next start is checked against what the program confirmed: every
confirmed change is there, in order; the one request in flight at the kill either
happened completely or not at all; no note number ever comes back. At the end jotctl
reads every table and body from the files.

Then the same with two writers (TwoWriters): the program and jotctl from another
environment, several jotctl at once, each killed now and then.

Last (ImportKills), a run kills the program, or jotctl with the program closed, while they import a
batch of text files: after every kill the batch is listed whole or not at all, and every
body file on disk belongs to a listed note.

    scripts/soak.py --bin build/bin [--kills 1000] [--writers-kills N] [--import-kills N] [--seed N]
"""

import argparse
import json
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

CONNECT_SECONDS = 20
REPLY_SECONDS = 30
MAX_NOTES = 40


class Broken(Exception):
    """The channel went away (the program was killed)."""


class Failure(Exception):
    """The data on disk is not what the program confirmed."""


class Channel:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(REPLY_SECONDS)
        self.sock.connect(path)
        self.buffer = b""
        self.next_id = 0

    def call(self, cmd, **fields):
        self.next_id += 1
        request = dict(v=1, id=self.next_id, cmd=cmd, **fields)
        try:
            self.sock.sendall(json.dumps(request).encode() + b"\n")
            while b"\n" not in self.buffer:
                chunk = self.sock.recv(1 << 20)
                if not chunk:
                    raise Broken()
                self.buffer += chunk
        except OSError:
            raise Broken()
        line, self.buffer = self.buffer.split(b"\n", 1)
        reply = json.loads(line)
        if reply.get("id") != self.next_id:
            raise Failure("reply %r to request %d" % (reply, self.next_id))
        return reply

    def close(self):
        self.sock.close()


def random_text(rng):
    pieces = ["plain words", "line\r\nbreak", 'quote " and \\ slash', "\u4e2d\u6587 \u00e9t\u00e9",
              "comma, bar | tab\t", "emoji \U0001F600"]
    text = " ".join(rng.choice(pieces) for _ in range(rng.randint(1, 6)))
    if rng.random() < 0.05:
        text += "x" * rng.randint(10_000, 200_000)
    return text + " #%d" % rng.randint(0, 1 << 30)


def as_shown(text):
    """A text as `jotctl notes show` prints it: Linux line ends."""
    return text.replace("\r\n", "\n")


def shown_texts(model):
    return {c: [[n, as_shown(t)] for n, t in notes] for c, notes in model.items()}


# The model: category -> list of [number, text], top first, as the program lists them.
def copy_model(model):
    return {c: [list(n) for n in notes] for c, notes in model.items()}


def find(model, number):
    for c, notes in model.items():
        for i, (n, _) in enumerate(notes):
            if n == number:
                return c, i
    return None, None


def apply(model, op, reply, recycle_bin):
    """The model after `op` succeeded with `reply`."""
    m = copy_model(model)
    kind = op["cmd"]
    if kind == "notes.add":
        m[op["category"]].insert(0, [reply["number"], op["text"]])
    elif kind == "notes.append":
        notes = m[op["category"]]
        if notes:
            notes[0][1] = notes[0][1] + "\r\n" + op["text"]
        else:
            notes.insert(0, [reply["number"], op["text"]])
    elif kind == "notes.edit":
        c, i = find(m, op["number"])
        m[c][i][1] = op["text"]
    elif kind == "notes.move":
        c, i = find(m, op["number"])
        if c != op["category"]:
            m[op["category"]].insert(0, m[c].pop(i))
    elif kind == "notes.delete":
        c, i = find(m, op["number"])
        note = m[c].pop(i)
        # Into the recycle bin, behind what it holds; only a purge removes for good.
        if not op.get("purge"):
            m[recycle_bin].append(note)
    return m


def choose(rng, model, categories, recycle_bin):
    numbers = [n for notes in model.values() for n, _ in notes]
    kinds = ["notes.add"] * 3 + ["notes.append"] * 2
    if numbers:
        kinds += ["notes.edit"] * 2 + ["notes.move"] * 2 + ["notes.delete"] * (3 if len(numbers) > MAX_NOTES else 1)
    if len(numbers) > MAX_NOTES:
        kinds = [k for k in kinds if k not in ("notes.add", "notes.append")]
    kind = rng.choice(kinds)
    if kind in ("notes.add", "notes.append"):
        return dict(cmd=kind, category=rng.choice(categories), text=random_text(rng))
    number = rng.choice(numbers)
    if kind == "notes.edit":
        return dict(cmd=kind, number=number, text=random_text(rng))
    if kind == "notes.move":
        return dict(cmd=kind, number=number, category=rng.choice(categories))
    # A note in the recycle bin leaves it only with a purge.
    in_bin = any(n == number for n, _ in model.get(recycle_bin, []))
    return dict(cmd=kind, number=number, purge=in_bin or rng.random() < 0.3)


class Soak:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.root = tempfile.mkdtemp(prefix="jotfolio-soak-")
        run = os.path.join(self.root, "run")
        os.mkdir(run, 0o700)
        self.env = dict(os.environ, QT_QPA_PLATFORM="offscreen", APPDATA=os.path.join(self.root, "appdata"),
                        XDG_RUNTIME_DIR=run, USER="soak", LANG="en_US.UTF-8")
        self.env.pop("JOTFOLIO_TRACE", None)
        self.socket = os.path.join(run, "Jotfolio-soak.sock")
        self.data = os.path.join(self.root, "appdata", "Jotfolio", "Data")
        self.model = None
        self.categories = None
        self.recycle_bin = None
        self.used = set()  # every note number ever seen
        self.confirmed = 0
        self.in_flight = 0
        self.in_flight_done = 0
        self.killed_in_start = 0

    def start(self):
        log = open(os.path.join(self.root, "program.log"), "ab")
        return subprocess.Popen([os.path.join(self.args.bin, "jotfolio")], env=self.env, stdout=log,
                                stderr=log, start_new_session=True)

    def connect(self, program):
        deadline = time.monotonic() + CONNECT_SECONDS
        while time.monotonic() < deadline:
            if program.poll() is not None:
                raise Failure("jotfolio ended by itself with %d; see %s/program.log" % (program.returncode, self.root))
            try:
                channel = Channel(self.socket)
                if channel.call("notes.list").get("ok"):
                    return channel
                channel.close()
            except (OSError, Broken):
                pass
            time.sleep(0.02)
        raise Failure("jotfolio did not answer within %d s" % CONNECT_SECONDS)

    # What the program holds after a start: read through the channel, so from disk.
    def observe(self, call):
        listed = call("notes.list")
        if not listed.get("ok"):
            raise Failure("category list: %r" % listed)
        categories = [c["row"] for c in listed["categories"] if not c["deleted"]]
        self.recycle_bin = next(c["row"] for c in listed["categories"] if c["kind"] == 1)
        model = {}
        for c in categories:
            notes = call("notes.list", category=c)
            if not notes.get("ok"):
                raise Failure("category %d: %r" % (c, notes))
            model[c] = []
            for note in notes["notes"]:
                shown = call("notes.show", number=note["number"])
                if not shown.get("ok"):
                    raise Failure("note %d cannot be read: %r" % (note["number"], shown))
                model[c].append([note["number"], shown["text"]])
        numbers = [n for notes in model.values() for n, _ in notes]
        if len(numbers) != len(set(numbers)):
            raise Failure("a note number is listed twice: %r" % sorted(numbers))
        return categories, model

    # The observed state must be the confirmed one, with the request in flight done
    # completely or not at all.
    def check(self, observed, pending, shown=False):
        candidates = [self.model]
        if pending is not None:
            new = [n for notes in observed.values() for n, _ in notes if n not in self.used]
            reply = {"number": new[0] if new else -1}
            if len(new) <= 1 and (new or pending["cmd"] not in ("notes.add",)):
                try:
                    candidates.append(apply(self.model, pending, reply, self.recycle_bin))
                except (KeyError, TypeError):
                    pass
        for i, candidate in enumerate(candidates):
            if (shown_texts(candidate) if shown else candidate) == observed:
                if i == 1:
                    self.in_flight_done += 1
                return
        raise Failure("after a kill the data differs from what was confirmed\nconfirmed: %s\nin flight: %s\non disk: %s"
                      % (json.dumps(self.model)[:2000], json.dumps(pending)[:300], json.dumps(observed)[:2000]))

    def take(self, observed):
        self.model = observed
        self.used.update(n for notes in observed.values() for n, _ in notes)

    def drive(self, channel, state):
        """Sends requests until the channel breaks; `state` keeps the one in flight."""
        try:
            while True:
                op = choose(self.rng, self.model, self.categories, self.recycle_bin)
                state["pending"] = op
                reply = channel.call(op["cmd"], **{k: v for k, v in op.items() if k != "cmd"})
                if not reply.get("ok"):
                    raise Failure("%s refused: %r" % (op["cmd"], reply))
                if op["cmd"] in ("notes.add",) or (op["cmd"] == "notes.append" and reply.get("created")):
                    if reply["number"] in self.used:
                        raise Failure("note number %d given a second time" % reply["number"])
                    self.used.add(reply["number"])
                self.model = apply(self.model, op, reply, self.recycle_bin)
                state["pending"] = None
                self.confirmed += 1
        except Broken:
            return
        except Failure as e:
            state["error"] = e

    def run(self):
        pending = None
        for kill in range(self.args.kills):
            program = self.start()
            if self.rng.random() < 0.1:
                # Now and then in the middle of starting.
                time.sleep(self.rng.uniform(0, 0.3))
                if program.poll() is None:
                    self.killed_in_start += 1
                os.killpg(program.pid, signal.SIGKILL)
                program.wait()
                continue
            channel = self.connect(program)
            categories, observed = self.observe(channel.call)
            if self.model is None:
                self.model = {c: [] for c in categories}
            self.check(observed, pending)
            self.take(observed)
            self.categories = categories
            state = {"pending": None}
            worker = threading.Thread(target=self.drive, args=(channel, state))
            worker.start()
            time.sleep(self.rng.uniform(0, 0.5))
            os.killpg(program.pid, signal.SIGKILL)
            program.wait()
            worker.join()
            channel.close()
            if "error" in state:
                raise state["error"]
            pending = state["pending"]
            if pending is not None:
                self.in_flight += 1
            if (kill + 1) % 50 == 0:
                print("soak: %d kills, %d changes confirmed, %d notes" %
                      (kill + 1, self.confirmed, sum(len(n) for n in self.model.values())), flush=True)
        self.final(pending)

    def jotctl(self, *args):
        done = subprocess.run([os.path.join(self.args.bin, "jotctl"), "notes", *args, "--data", self.data],
                              env=self.env, capture_output=True)
        if done.returncode != 0:
            raise Failure("jotctl notes %s: %s" % (" ".join(args), done.stderr.decode(errors="replace")))
        return done.stdout

    def final(self, pending):
        # The program is dead: jotctl reads the files themselves.
        def call(cmd, category=None, number=None):
            if cmd == "notes.list" and category is None:
                return {"ok": True, "categories": json.loads(self.jotctl("list", "--json"))}
            if cmd == "notes.list":
                return {"ok": True, "notes": json.loads(self.jotctl("list", "--category", str(category), "--json"))}
            return {"ok": True, "text": self.jotctl("show", str(number)).decode()}
        _, observed = self.observe(call)
        self.check(observed, pending, shown=True)
        # The notes tables and "Text.dat" were read above; the configuration is the one other table written.
        done = subprocess.run([os.path.join(self.args.bin, "jotctl"), "table", "dump",
                               os.path.join(self.data, "Config.db")], env=self.env, capture_output=True)
        if done.returncode != 0:
            raise Failure("Config.db: %s" % done.stderr.decode(errors="replace"))
        notes = sum(len(n) for n in observed.values())
        print("soak: %d kills (%d while starting), %d changes confirmed and all on disk, %d requests in flight "
              "at a kill (%d of them done whole, the rest not at all), %d notes left, %d numbers given, none twice"
              % (self.args.kills, self.killed_in_start, self.confirmed, self.in_flight, self.in_flight_done, notes,
                 len(self.used)))


class TwoWriters:
    """The program and jotctl on the same data folder, jotctl also from another
    environment (another runtime folder, user name and home, as from cron or sudo),
    several jotctl at once, with the program or a jotctl killed at random moments.

    Every note a jotctl confirmed (exit 0 and its number) must be on disk with its
    caption and text, under the number it was given; a note whose jotctl was killed
    or refused is there whole or not at all; no number is given twice."""

    WRITERS = 6

    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed + 1)
        self.root = tempfile.mkdtemp(prefix="jotfolio-writers-")
        run = os.path.join(self.root, "run")
        os.mkdir(run, 0o700)
        self.env = dict(os.environ, QT_QPA_PLATFORM="offscreen", APPDATA=os.path.join(self.root, "appdata"),
                        XDG_RUNTIME_DIR=run, USER="soak", LANG="en_US.UTF-8")
        self.env.pop("JOTFOLIO_TRACE", None)
        other = os.path.join(self.root, "other")
        os.mkdir(other, 0o700)
        # What cron or sudo -u gives: nothing of the desktop session's environment.
        self.other_env = dict(os.environ, XDG_RUNTIME_DIR=other, HOME=other, USER="cron", LANG="C.UTF-8")
        for name in ("APPDATA", "XDG_DATA_HOME", "XDG_CACHE_HOME", "JOTFOLIO_TRACE"):
            self.other_env.pop(name, None)
        self.socket = os.path.join(run, "Jotfolio-soak.sock")
        self.data = os.path.join(self.root, "appdata", "Jotfolio", "Data")
        self.confirmed = {}  # number -> tag
        self.unconfirmed = set()  # tags of killed or refused writers
        self.kills = 0
        self.program_kills = 0
        self.jotctl_kills = 0
        self.refused = 0
        self.rounds = 0
        self.through_program = 0

    def jotctl(self, env, *args):
        return subprocess.Popen([os.path.join(self.args.bin, "jotctl"), "notes", *args, "--data", self.data],
                                env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)

    def start_program(self):
        log = open(os.path.join(self.root, "program.log"), "ab")
        program = subprocess.Popen([os.path.join(self.args.bin, "jotfolio")], env=self.env, stdout=log,
                                   stderr=log, start_new_session=True)
        deadline = time.monotonic() + CONNECT_SECONDS
        while time.monotonic() < deadline:
            if program.poll() is not None:
                raise Failure("jotfolio ended by itself with %d; see %s/program.log" % (program.returncode, self.root))
            try:
                channel = Channel(self.socket)
                ok = channel.call("notes.list").get("ok")
                channel.close()
                if ok:
                    return program
            except (OSError, Broken):
                pass
            time.sleep(0.02)
        raise Failure("jotfolio did not answer within %d s" % CONNECT_SECONDS)

    def round(self):
        self.rounds += 1
        with_program = not self.args.without_program and self.rng.random() < 0.5
        program = self.start_program() if with_program else None
        if program is not None:
            self.through_program += 1
        writers = []
        for i in range(self.rng.randint(2, self.WRITERS)):
            tag = "w%d-%d" % (self.rounds, i)
            env = self.other_env if i % 2 else self.env
            # On the command line, which takes at most 128 KiB per argument.
            text = "%s %s" % (tag, random_text(self.rng)[:20000])
            writers.append((tag, text, self.jotctl(env, "add", "--caption", tag, text)))
        time.sleep(self.rng.uniform(0, 0.4))
        killed = set()
        if program is not None and self.rng.random() < 0.7:
            os.killpg(program.pid, signal.SIGKILL)
            program.wait()
            self.program_kills += 1
            program = None
        if self.rng.random() < 0.4:
            tag, _, victim = self.rng.choice(writers)
            if victim.poll() is None:
                os.killpg(victim.pid, signal.SIGKILL)
                killed.add(tag)
                self.jotctl_kills += 1
        for tag, text, writer in writers:
            try:
                out, err = writer.communicate(timeout=60)
            except subprocess.TimeoutExpired:
                os.killpg(writer.pid, signal.SIGKILL)
                raise Failure("jotctl %s did not end within 60 s" % tag)
            if writer.returncode == 0 and tag not in killed:
                number = int(out.decode().strip())
                if number in self.confirmed:
                    raise Failure("note number %d given to %s and to %s" % (number, self.confirmed[number][0], tag))
                self.confirmed[number] = (tag, text)
            else:
                # Killed, or its program was killed under its request: either way is right.
                self.unconfirmed.add(tag)
                if tag not in killed:
                    self.refused += 1
        if program is not None:
            # Now and then closed as the user closes it, else killed too.
            if self.rng.random() < 0.3:
                program.terminate()
                program.wait(timeout=60)
            else:
                os.killpg(program.pid, signal.SIGKILL)
                program.wait()
                self.program_kills += 1
        self.kills = self.program_kills + self.jotctl_kills
        self.check()

    def read(self, *args):
        done = subprocess.run([os.path.join(self.args.bin, "jotctl"), "notes", *args, "--data", self.data],
                              env=self.other_env, capture_output=True)
        if done.returncode != 0:
            raise Failure("jotctl notes %s: %s" % (" ".join(args), done.stderr.decode(errors="replace")))
        return done.stdout

    def check(self):
        listed = json.loads(self.read("list", "--category", "0", "--json"))
        by_number = {n["number"]: n["caption"] for n in listed}
        if len(by_number) != len(listed):
            raise Failure("a note number is listed twice: %r" % sorted(n["number"] for n in listed))
        captions = [n["caption"] for n in listed]
        for number, (tag, text) in self.confirmed.items():
            if by_number.get(number) != tag:
                raise Failure("note %d (%s) was confirmed but is %r on disk" % (number, tag, by_number.get(number)))
        for number, caption in by_number.items():
            if captions.count(caption) != 1:
                raise Failure("the note %s is there %d times" % (caption, captions.count(caption)))
            if number not in self.confirmed and caption not in self.unconfirmed:
                raise Failure("note %d (%s) is on disk but nobody wrote it" % (number, caption))
        # The texts of this round's notes, whole.
        for number, (tag, text) in self.confirmed.items():
            if tag.startswith("w%d-" % self.rounds) and self.read("show", str(number)).decode() != as_shown(text):
                raise Failure("note %d (%s) does not hold its text" % (number, tag))

    def seed(self):
        """A data folder as a first start leaves it, for runs without the program."""
        os.makedirs(self.data, exist_ok=True)
        props = [""] * 60
        props[32], props[45], props[46] = "Soak1234", "yyyy/MM/dd", "-"
        tables = [("Config.db", [], {"props": props, "rows": [[""] * 20 for _ in range(20)]}),
                  ("Text.dat", ["--key-stdin", "--convert", "2"],
                   {"props": ["1", "", "", "0", "", "", "1", "0"],
                    "rows": [["0", "-1", "Drafts", "2", "0", "0", "0", "0", "0", "-1"],
                             ["1", "-1", "Bin", "1", "0", "0", "0", "0", "0", "-1"]]})]
        for name, options, table in tables:
            key = b"Soak1234\n" if options else b""
            done = subprocess.run([os.path.join(self.args.bin, "jotctl"), "table", "write",
                                   os.path.join(self.data, name), *options],
                                  input=key + json.dumps(table).encode(), env=self.env, capture_output=True)
            if done.returncode != 0:
                raise Failure("%s: %s" % (name, done.stderr.decode(errors="replace")))

    def run(self):
        if self.args.without_program:
            self.seed()
        while self.kills < self.args.kills:
            self.round()
            if self.rounds % 25 == 0:
                print("soak (two writers): %d rounds, %d kills, %d notes confirmed" %
                      (self.rounds, self.kills, len(self.confirmed)), flush=True)
        print("soak (two writers): %d rounds (%d with the program running), %d kills (%d of the program, %d of "
              "jotctl), %d notes confirmed and all on disk with their text, %d writers killed or cut off (%d of "
              "their notes there whole, the rest not at all), no number given twice"
              % (self.rounds, self.through_program, self.kills, self.program_kills, self.jotctl_kills,
                 len(self.confirmed), len(self.unconfirmed),
                 len(json.loads(self.read("list", "--category", "0", "--json"))) - len(self.confirmed)))


class ImportKills(Soak):
    """Kills during imports: the batch is filed whole or not at all, no body is left alone."""

    FILES = 200
    CATEGORY = 1

    def __init__(self, args):
        super().__init__(args)
        self.files = []
        folder = os.path.join(self.root, "import")
        os.mkdir(folder)
        for i in range(self.FILES):
            path = os.path.join(folder, "clip%03d.txt" % i)
            with open(path, "w", encoding="utf-8") as f:
                f.write(("clip %d: " % i) + random_text(self.rng) * 8)
            self.files.append(path)
        self.batches = 0  # imports confirmed
        self.batches_in_flight = 0
        self.batches_in_flight_done = 0
        self.by_jotctl = 0

    def bodies(self):
        folder = os.path.join(self.data, "TextFiles")
        if not os.path.isdir(folder):
            return set()
        return {int(name[:-4]) for name in os.listdir(folder) if name.endswith(".txt") and name[:-4].isdigit()}

    def listed(self, call):
        listed = call("notes.list")
        if not listed.get("ok"):
            raise Failure("category list: %r" % listed)
        numbers = {}
        for c in (c["row"] for c in listed["categories"] if not c["deleted"]):
            notes = call("notes.list", category=c)
            if not notes.get("ok"):
                raise Failure("category %d: %r" % (c, notes))
            numbers[c] = [note["number"] for note in notes["notes"]]
        return numbers

    def check_batches(self, numbers, in_flight):
        """The import category holds whole batches only; every body on disk is listed."""
        every = [n for notes in numbers.values() for n in notes]
        if len(every) != len(set(every)):
            raise Failure("a note number is listed twice after an import was killed")
        count = len(numbers.get(self.CATEGORY, []))
        if count == self.FILES * (self.batches + 1) and in_flight:
            self.batches += 1
            self.batches_in_flight_done += 1
        elif count != self.FILES * self.batches:
            raise Failure("after a kill during an import category %d holds %d notes, not a whole number of "
                          "batches of %d (%d confirmed, one in flight: %s)"
                          % (self.CATEGORY, count, self.FILES, self.batches, in_flight))
        alone = self.bodies() - set(every)
        if alone:
            raise Failure("body files without a note after a killed import: %r" % sorted(alone)[:20])
        missing = set(every) - self.bodies()
        if missing:
            raise Failure("notes without a body file after a killed import: %r" % sorted(missing)[:20])

    def run(self):
        in_flight = False
        for kill in range(self.args.kills):
            # The first start makes the data folder.
            if kill > 0 and self.rng.random() < 0.3:
                # jotctl on the files, the program closed.
                def call(cmd, category=None, number=None):
                    if category is None:
                        return {"ok": True, "categories": json.loads(self.jotctl("list", "--json"))}
                    return {"ok": True, "notes": json.loads(self.jotctl("list", "--category", str(category),
                                                                        "--json"))}
                self.check_batches(self.listed(call), in_flight)
                command = [os.path.join(self.args.bin, "jotctl"), "notes", "import", *self.files,
                           "--category", str(self.CATEGORY), "--data", self.data]
                importer = subprocess.Popen(command, env=self.env, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL, start_new_session=True)
                time.sleep(self.rng.uniform(0, 0.8))
                if importer.poll() is None:
                    os.killpg(importer.pid, signal.SIGKILL)
                importer.wait()
                self.by_jotctl += 1
                if importer.returncode == 0:
                    self.batches += 1
                    in_flight = False
                else:
                    in_flight = True
                    self.batches_in_flight += 1
                continue
            program = self.start()
            channel = self.connect(program)
            self.check_batches(self.listed(channel.call), in_flight)
            state = {}

            def send():
                try:
                    state["reply"] = channel.call("notes.import", files=self.files, category=self.CATEGORY)
                except Broken:
                    pass

            worker = threading.Thread(target=send)
            worker.start()
            time.sleep(self.rng.uniform(0, 0.8))
            os.killpg(program.pid, signal.SIGKILL)
            program.wait()
            worker.join()
            channel.close()
            reply = state.get("reply")
            if reply is not None and not reply.get("ok"):
                raise Failure("notes.import refused: %r" % reply)
            in_flight = reply is None
            if reply is not None:
                self.batches += 1
            else:
                self.batches_in_flight += 1
            if (kill + 1) % 20 == 0:
                print("soak: imports: %d kills, %d batches filed" % (kill + 1, self.batches), flush=True)
        program = self.start()
        channel = self.connect(program)
        self.check_batches(self.listed(channel.call), in_flight)
        os.killpg(program.pid, signal.SIGKILL)
        program.wait()
        channel.close()
        print("soak: imports: %d kills (%d of jotctl), %d batches of %d files filed whole, %d killed in flight "
              "(%d of them filed whole, the rest not at all), no body file left alone"
              % (self.args.kills, self.by_jotctl, self.batches, self.FILES, self.batches_in_flight,
                 self.batches_in_flight_done))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", required=True, help="folder with jotfolio and jotctl")
    parser.add_argument("--kills", type=int, default=int(os.environ.get("SOAK_KILLS", "1000")))
    parser.add_argument("--seed", type=int, default=int(os.environ.get("SOAK_SEED", str(int(time.time())))))
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    parser.add_argument("--writers-kills", type=int, default=int(os.environ.get("SOAK_WRITERS_KILLS", "-1")),
                        help="kills of the two-writers run (default: a fifth of --kills; 0 skips it)")
    parser.add_argument("--import-kills", type=int, default=int(os.environ.get("SOAK_IMPORT_KILLS", "-1")),
                        help="kills during imports (default: a tenth of --kills; 0 skips them)")
    parser.add_argument("--only-writers", action="store_true", help="run only the two-writers part")
    parser.add_argument("--only-imports", action="store_true", help="run only the kills during imports")
    parser.add_argument("--without-program", action="store_true",
                        help="two-writers part: jotctl runs only, the program never started")
    args = parser.parse_args()
    if args.writers_kills < 0:
        args.writers_kills = max(1, args.kills // 5)
    if args.import_kills < 0:
        args.import_kills = max(1, args.kills // 10)

    def part(kind, kills):
        part_args = argparse.Namespace(**vars(args))
        part_args.kills = kills
        return kind(part_args)

    runs = [] if args.only_writers or args.only_imports else [Soak(args)]
    if args.writers_kills > 0 and not args.only_imports:
        runs.append(part(TwoWriters, args.writers_kills))
    if args.import_kills > 0 and not args.only_writers:
        runs.append(part(ImportKills, args.import_kills))
    for soak in runs:
        print("soak: seed %d, %d kills, scratch %s" % (args.seed, soak.args.kills, soak.root), flush=True)
        started = time.monotonic()
        try:
            soak.run()
        except Failure as e:
            print("soak: FAILED: %s\nsoak: scratch kept in %s" % (e, soak.root), file=sys.stderr)
            return 1
        print("soak: passed in %.0f s" % (time.monotonic() - started))
        if not args.keep:
            shutil.rmtree(soak.root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
