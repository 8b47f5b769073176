#!/usr/bin/env python3
# A program in front for the capture benchmark: a Tk entry holding the text given,
# all of it selected, with the focus; Tk copies the selection on Ctrl+C at once.
# Prints "READY" once it has the focus.
import sys
import tkinter as tk

root = tk.Tk()
root.title("capture target")
entry = tk.Entry(root, width=60)
entry.pack()
entry.insert(0, sys.argv[1] if len(sys.argv) > 1 else "selected text")


def ready():
    entry.focus_force()
    entry.selection_range(0, "end")
    root.after(200, lambda: (print("READY", flush=True)))


root.after(100, ready)
root.mainloop()
