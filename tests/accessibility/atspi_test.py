#!/usr/bin/env python3
"""What a screen reader sees of Jotfolio, read over AT-SPI.

Run inside a private D-Bus session under an X server of its own (CMake starts it
with dbus-run-session under xvfb-test.sh); the session bus starts at-spi-bus-launcher
when the program or this script first asks for the accessibility bus. For each
interface language the program starts on a new data folder with three notes; then:

- the notes list is a table whose rows read caption, time and size, and whose cells
  follow the current row as the arrow keys move it;
- the category tree is a tree whose items read the category names;
- every control that shows has a name, and a role other than "unknown".

Exits 0 when all holds, 1 with the faults on stderr, 77 (skipped) without the
AT-SPI bindings.
"""
import json
import os
import socket
import subprocess
import sys
import tempfile
import time

try:
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
except (ImportError, ValueError) as error:
    print(f"skipped: no AT-SPI bindings ({error})", file=sys.stderr)
    sys.exit(77)

JOTFOLIO, JOTCTL = sys.argv[1], sys.argv[2]
faults = []

# Roles that are controls a user reaches; each must say what it is.
CONTROL_ROLES = {
    Atspi.Role.PUSH_BUTTON,
    Atspi.Role.TOGGLE_BUTTON,
    Atspi.Role.CHECK_BOX,
    Atspi.Role.RADIO_BUTTON,
    Atspi.Role.COMBO_BOX,
    Atspi.Role.ENTRY,
    Atspi.Role.PASSWORD_TEXT,
    Atspi.Role.TEXT,
    Atspi.Role.TABLE,
    Atspi.Role.TREE,
    Atspi.Role.TREE_TABLE,
    Atspi.Role.LIST,
    Atspi.Role.SPIN_BUTTON,
    Atspi.Role.SLIDER,
    Atspi.Role.PAGE_TAB,
}


def fault(text):
    faults.append(text)
    print("FAULT: " + text, file=sys.stderr)


def wait_for(what, probe, seconds=15.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.2)
    fault(f"timed out waiting for {what}")
    return None


def walk(node, depth=0, limit=40):
    """Every accessible under node, cells of big tables left out."""
    if node is None or depth > limit:
        return
    yield node
    try:
        role = node.get_role()
        count = node.get_child_count()
    except Exception:
        return
    if role in (Atspi.Role.TABLE, Atspi.Role.TREE, Atspi.Role.TREE_TABLE):
        count = min(count, 12)
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            continue
        yield from walk(child, depth + 1, limit)


def showing(node):
    try:
        states = node.get_state_set()
        return states.contains(Atspi.StateType.SHOWING) and states.contains(Atspi.StateType.VISIBLE)
    except Exception:
        return False


def find_app(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def find(app, role, name=None):
    for node in walk(app):
        try:
            if node.get_role() == role and showing(node) and (name is None or node.get_name() == name):
                return node
        except Exception:
            continue
    return None


def request(runtime, user, cmd):
    path = os.path.join(runtime, f"Jotfolio-{user}.sock")
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(10)
        s.connect(path)
        s.sendall((json.dumps({"v": 1, "id": 1, "cmd": cmd}) + "\n").encode())
        return json.loads(s.makefile().readline())


def cell_text(table, row, column):
    cell = Atspi.Table.get_accessible_at(table, row, column)
    return cell.get_name() if cell is not None else None


def focused_row(table, columns, rows):
    for row in range(rows):
        cell = Atspi.Table.get_accessible_at(table, row, 0)
        if cell is None:
            continue
        cell.clear_cache()
        if cell.get_state_set().contains(Atspi.StateType.FOCUSED):
            return row
    return -1


def check_language(locale, expect):
    home = tempfile.mkdtemp(prefix="jot-a11y-")
    runtime = os.path.join(home, "run")
    os.makedirs(runtime, mode=0o700)
    env = dict(os.environ)
    env.update(
        {
            "APPDATA": os.path.join(home, "appdata"),
            "XDG_RUNTIME_DIR": runtime,
            "USER": "reader",
            "LANG": locale,
            "LC_ALL": locale,
            "JOTFOLIO_TRACE": "1",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
        }
    )
    env.pop("QT_QPA_PLATFORM", None)
    subprocess.run([JOTCTL, "init"], env=env, check=True, capture_output=True)
    for text in ("third note", "second note\nwith two lines", "first note"):
        # Into the first ordinary category, the one a first start shows.
        subprocess.run([JOTCTL, "notes", "add", "--category", "1", text], env=env, check=True, capture_output=True)

    program = subprocess.Popen([JOTFOLIO], env=env, stderr=subprocess.PIPE, text=True)
    try:
        ready = False
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and not ready:
            line = program.stderr.readline()
            if not line and program.poll() is not None:
                break
            ready = "jotfolio: ready" in line
        if not ready:
            fault(f"{locale}: the program did not start")
            return
        request(runtime, "reader", "activate")
        app = wait_for(f"{locale}: the program on the accessibility bus", lambda: find_app(program.pid))
        if app is None:
            return

        table = wait_for(f"{locale}: the notes list", lambda: find(app, Atspi.Role.TABLE, expect["list"]))
        if table is not None:
            rows = Atspi.Table.get_n_rows(table)
            columns = Atspi.Table.get_n_columns(table)
            if rows != 3 or columns != 3:
                fault(f"{locale}: the list has {rows} rows and {columns} columns, not 3 and 3")
            else:
                names = [Atspi.Table.get_column_description(table, c) for c in range(columns)]
                if names != expect["columns"]:
                    fault(f"{locale}: column names {names}")
                first = [cell_text(table, 0, c) for c in range(columns)]
                if first[0] != "first note" or not first[1] or not first[2].startswith("10"):
                    fault(f"{locale}: the first row reads {first}")
                second = cell_text(table, 1, 2)
                if not second or not second.startswith("26"):
                    fault(f"{locale}: the second row's size reads {second!r}")
                # Focus the list on its first row, then the arrow key moves the current row.
                x, y = table.get_position(Atspi.CoordType.SCREEN).x, table.get_position(Atspi.CoordType.SCREEN).y
                size = table.get_size()
                cell = Atspi.Table.get_accessible_at(table, 0, 0)
                cx, cy = cell.get_position(Atspi.CoordType.SCREEN).x, cell.get_position(Atspi.CoordType.SCREEN).y
                if not (x <= cx < x + size.x and y <= cy < y + size.y):
                    fault(f"{locale}: the first cell lies outside the list")
                subprocess.run(["xdotool", "mousemove", str(cx + 5), str(cy + 3), "click", "1"], check=False)
                if wait_for(f"{locale}: the clicked row focused", lambda: focused_row(table, columns, rows) == 0) is None:
                    pass
                subprocess.run(["xdotool", "key", "Down"], check=False)
                if wait_for(f"{locale}: the focus following Down", lambda: focused_row(table, columns, rows) == 1) is None:
                    pass

        tree = find(app, Atspi.Role.TREE, expect["tree"]) or find(app, Atspi.Role.TREE_TABLE, expect["tree"])
        if tree is None:
            fault(f"{locale}: no category tree named {expect['tree']!r}")
        else:
            items = [n.get_name() for n in walk(tree) if n is not tree]
            if not any(expect["drafts"] in (name or "") for name in items):
                fault(f"{locale}: the tree's items {items[:8]} lack {expect['drafts']!r}")

        for node in walk(app):
            try:
                role = node.get_role()
                if not showing(node):
                    continue
                if role == Atspi.Role.UNKNOWN:
                    fault(f"{locale}: an accessible of unknown role: {node.get_name()!r}")
                if role in CONTROL_ROLES and not (node.get_name() or "").strip():
                    parent = node.get_parent()
                    fault(
                        f"{locale}: a {node.get_role_name()} without a name"
                        f" (in {parent.get_role_name() if parent else '?'} {parent.get_name() if parent else ''!r})"
                    )
            except Exception:
                continue
    finally:
        try:
            request(runtime, "reader", "quit")
            program.wait(timeout=15)
        except Exception:
            program.kill()
            program.wait()


def main():
    Atspi.init()
    check_language(
        "en_US.UTF-8",
        {"list": "Notes", "tree": "Categories", "drafts": "Drafts", "columns": ["Caption", "Modified", "Size"]},
    )
    check_language(
        "zh_CN.UTF-8",
        {"list": "笔记", "tree": "分类", "drafts": "草稿箱", "columns": ["标题", "修改时间", "大小"]},
    )
    if faults:
        print(f"{len(faults)} faults", file=sys.stderr)
        return 1
    print("every control named; list and tree read as a screen reader reads them")
    return 0


if __name__ == "__main__":
    sys.exit(main())
