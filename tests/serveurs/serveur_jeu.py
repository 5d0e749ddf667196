"""A stand-in for the local game server, copied to serveur/main.py of a test
game folder. The word in mode.txt (in its working folder) picks what it does:

  normal         listens on 127.0.0.1:47100 at once (also without mode.txt)
  tard           listens after 0.6 s
  jamais         never listens, runs until killed
  sortie         exits at once with code 3
  enfant         forks a child that listens; both run until killed
  jamais_enfant  forks a child that never listens; both run until killed
  sourd          as enfant, both ignoring SIGTERM

It writes what it received to recu.json, and each of its processes appends
its identifier to pids.txt.
"""

import json
import os
import signal
import socket
import sys
import time

PORT = 47100
MODES = {"normal", "tard", "jamais", "sortie", "enfant", "jamais_enfant", "sourd"}


def noter_pid():
    with open("pids.txt", "a") as f:
        f.write(f"{os.getpid()}\n")


def noter_reception():
    recu = {
        "argv": sys.orig_argv[1:],
        "cwd": os.getcwd(),
        "env": dict(os.environ),
        "flux": [os.readlink(f"/proc/self/fd/{n}") for n in range(3)],
    }
    with open("recu.json.tmp", "w") as f:
        json.dump(recu, f)
    os.replace("recu.json.tmp", "recu.json")


def ecouter():
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", PORT))
    s.listen(16)
    while True:
        connexion, _ = s.accept()
        connexion.close()


def attendre_toujours():
    while True:
        time.sleep(3600)


def main():
    try:
        with open("mode.txt") as f:
            mode = f.read().strip()
    except FileNotFoundError:
        mode = "normal"
    if mode not in MODES:
        # A misspelt mode would otherwise pass for "normal".
        print(f"mode inconnu : {mode!r}", file=sys.stderr)
        sys.exit(2)
    noter_pid()
    noter_reception()
    if mode == "sortie":
        sys.exit(3)
    if mode == "sourd":
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        mode = "enfant"
    if mode == "tard":
        time.sleep(0.6)
        ecouter()
    if mode in ("enfant", "jamais_enfant"):
        if os.fork() == 0:
            noter_pid()
            ecouter() if mode == "enfant" else attendre_toujours()
        attendre_toujours()
    if mode == "jamais":
        attendre_toujours()
    ecouter()


main()
