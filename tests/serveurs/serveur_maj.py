#!/usr/bin/env python3
"""Update server for tests and the demo: serves a depot folder
(canal/stable/manifeste.json, canal/stable/manifeste.sig, fichiers/<sha256>)
on 127.0.0.1 with an ephemeral port, printed alone on the first line of
stdout.

Faults are JSON objects, given at start with --panne (repeatable) or at run
time by POST /_controle/pannes (a list, replacing the current ones):

  {"type": T, "objet": NAME, "fois": N, ...}

  objet   the last path component it applies to (a digest, manifeste.json…);
          absent: every request
  fois    how many matching requests it hits before it wears off; absent: all
  type    bloquer  "apres" bytes of body, then silence for "secondes"
          couper   "apres" bytes of body, then the connection is closed
          corrompre  the byte at offset "position" of the object is flipped
          statut   answers "code" (404, 500…) with a short body
          ignorer_range  answers 200 with the whole object even to a Range
          trop     sends "octets" extra bytes of value "octet" (0xAA) after
                   the object, in the Content-Length unless "annoncer" is
                   false (then the end of the body is the connection's)
          lent     sends "morceau" bytes every "pause" seconds
          sans_fin answers 200 with a chunked body of "octet" (0x20) bytes
                   that never ends: it streams until the client stops
          muet     reads the request and never answers (for "secondes",
                   3600 by default, then closes)
          rediriger  answers "code" (302) with Location "vers" (absent: the
                   request's own path, a loop) and a short page
          entete_geant  answers 200 with one header of "octets" (200 000)
                   bytes before the body
          portail  answers 200 with a small HTML page ("corps"), as a
                   captive portal does, without Content-Length when
                   "annoncer" is false (then the end of the body is the
                   connection's)
          refuser_range  answers 416 to every request that carries Range
          decaler_plage  answers a Range request with 206 and the object
                   from offset "debut" (0), its Content-Range saying so

A fault of an unknown type, or with a field its type does not take, is
refused: --panne exits with status 2, the control endpoint answers 400.

With --certificat and --cle it speaks HTTPS with that certificate.

GET /_controle/requetes gives the requests seen so far (path, Range header);
POST /_controle/reinitialiser clears them and the faults.
"""

import argparse
import json
import os
import socket
import sys
import threading
import time
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from champs_controle import refus_champs
from demarrage import contexte_tls, options_tls, ouvrir, servir


# The fields each fault takes beside "type", "objet" and "fois", with their types.
ENTIER = (int,)
NOMBRE = (int, float)
CHAMPS = {
    "bloquer": {"apres": ENTIER, "secondes": NOMBRE},
    "couper": {"apres": ENTIER},
    "corrompre": {"position": ENTIER},
    "statut": {"code": ENTIER},
    "ignorer_range": {},
    "trop": {"octets": ENTIER, "octet": ENTIER, "annoncer": (bool,)},
    "lent": {"morceau": ENTIER, "pause": NOMBRE},
    "sans_fin": {"octet": ENTIER},
    "muet": {"secondes": NOMBRE},
    "rediriger": {"code": ENTIER, "vers": (str,)},
    "entete_geant": {"octets": ENTIER},
    "portail": {"corps": (str,), "annoncer": (bool,)},
    "refuser_range": {},
    "decaler_plage": {"debut": ENTIER},
}
COMMUNS = {"type": (str,), "objet": (str,), "fois": ENTIER}
PAGE_PORTAIL = ("<html><head><title>Connexion</title></head><body>"
                "<form action=\"/login\">Accepte les conditions du Wi-Fi</form></body></html>\n")


def refus_panne(panne):
    """Why a fault is refused, or None: an unknown type or field, a value of the wrong type."""
    if not isinstance(panne, dict):
        return "panne qui n'est pas un objet : %r" % (panne,)
    genre = panne.get("type")
    if genre not in CHAMPS:
        return "type de panne inconnu : %r" % (genre,)
    return refus_champs(panne, dict(COMMUNS, **CHAMPS[genre]), genre)


def refus_pannes(pannes):
    for panne in pannes:
        refus = refus_panne(panne)
        if refus:
            return refus
    return None


class Etat:
    def __init__(self, depot, pannes):
        self.depot = os.path.realpath(depot)
        self.verrou = threading.Lock()
        self.pannes = list(pannes)
        self.requetes = []

    def noter(self, chemin, plage):
        with self.verrou:
            self.requetes.append({"chemin": chemin, "range": plage})

    def panne_pour(self, nom, genres):
        """The first active fault of one of these types for the name, used up once."""
        with self.verrou:
            for panne in self.pannes:
                if panne.get("type") not in genres:
                    continue
                if "objet" in panne and panne["objet"] != nom:
                    continue
                fois = panne.get("fois")
                if fois is not None:
                    if fois <= 0:
                        continue
                    panne["fois"] = fois - 1
                return dict(panne)
        return None


class Gestionnaire(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "serveur-maj-test"

    def log_message(self, *args):
        pass

    @property
    def etat(self):
        return self.server.etat

    def envoyer_simple(self, code, corps=b"", type_contenu="text/plain"):
        self.send_response(code)
        self.send_header("Content-Type", type_contenu)
        self.send_header("Content-Length", str(len(corps)))
        self.end_headers()
        self.wfile.write(corps)

    def do_POST(self):
        longueur = int(self.headers.get("Content-Length") or 0)
        corps = self.rfile.read(longueur) if longueur else b""
        if self.path == "/_controle/pannes":
            try:
                pannes = json.loads(corps or b"[]")
                if isinstance(pannes, dict):
                    pannes = [pannes]
            except ValueError:
                self.envoyer_simple(400, b"json invalide")
                return
            refus = refus_pannes(pannes) if isinstance(pannes, list) else "liste de pannes attendue"
            if refus:
                self.envoyer_simple(400, refus.encode())
                return
            with self.etat.verrou:
                self.etat.pannes = pannes
            self.envoyer_simple(200, b"ok")
        elif self.path == "/_controle/reinitialiser":
            with self.etat.verrou:
                self.etat.pannes = []
                self.etat.requetes = []
            self.envoyer_simple(200, b"ok")
        else:
            self.envoyer_simple(404, b"inconnu")

    def do_GET(self):
        chemin = self.path.split("?", 1)[0]
        if chemin == "/_controle/requetes":
            with self.etat.verrou:
                corps = json.dumps(self.etat.requetes).encode()
            self.envoyer_simple(200, corps, "application/json")
            return

        plage = self.headers.get("Range")
        self.etat.noter(chemin, plage)
        nom = chemin.rsplit("/", 1)[-1]

        panne = self.etat.panne_pour(nom, {"muet"})
        if panne:
            time.sleep(float(panne.get("secondes", 3600)))
            self.close_connection = True
            return
        panne = self.etat.panne_pour(nom, {"rediriger"})
        if panne:
            corps = b"<html>ailleurs</html>\n"
            self.send_response(int(panne.get("code", 302)))
            self.send_header("Location", panne.get("vers", self.path))
            self.send_header("Content-Length", str(len(corps)))
            self.end_headers()
            self.wfile.write(corps)
            return
        panne = self.etat.panne_pour(nom, {"entete_geant"})
        if panne:
            corps = b"{}"
            self.send_response(200)
            self.send_header("X-Geant", "a" * int(panne.get("octets", 200000)))
            self.send_header("Content-Length", str(len(corps)))
            self.end_headers()
            self.wfile.write(corps)
            return
        panne = self.etat.panne_pour(nom, {"portail"})
        if panne:
            corps = panne.get("corps", PAGE_PORTAIL).encode()
            if panne.get("annoncer", True):
                self.envoyer_simple(200, corps, "text/html")
                return
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(corps)
            self.close_connection = True
            return
        if plage and self.etat.panne_pour(nom, {"refuser_range"}):
            self.send_response(416)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        panne = self.etat.panne_pour(nom, {"sans_fin"})
        if panne:
            self.envoyer_sans_fin(bytes([int(panne.get("octet", 0x20))]))
            return
        panne = self.etat.panne_pour(nom, {"statut"})
        if panne:
            code = int(panne.get("code", 500))
            self.envoyer_simple(code, ("erreur %d\n" % code).encode())
            return

        fichier = os.path.realpath(os.path.join(self.etat.depot, chemin.lstrip("/")))
        if not fichier.startswith(self.etat.depot + os.sep) or not os.path.isfile(fichier):
            self.envoyer_simple(404, b"absent\n")
            return
        with open(fichier, "rb") as f:
            contenu = f.read()

        corrompre = self.etat.panne_pour(nom, {"corrompre"})
        if corrompre and contenu:
            position = min(int(corrompre.get("position", 0)), len(contenu) - 1)
            octets = bytearray(contenu)
            octets[position] ^= 0xFF
            contenu = bytes(octets)

        debut = 0
        partiel = False
        if plage and not self.etat.panne_pour(nom, {"ignorer_range"}):
            debut = self.lire_plage(plage, len(contenu))
            partiel = True
            decaler = self.etat.panne_pour(nom, {"decaler_plage"}) if debut is not None else None
            if decaler:
                debut = min(int(decaler.get("debut", 0)), len(contenu))
            if debut is None:
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % len(contenu))
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
        corps = contenu[debut:]
        trop = self.etat.panne_pour(nom, {"trop"}) or {}
        surplus = (bytes([int(trop.get("octet", 0xAA))]), int(trop.get("octets", 16)) if trop else 0)

        if partiel:
            self.send_response(206)
            self.send_header("Content-Range", "bytes %d-%d/%d" % (debut, len(contenu) - 1, len(contenu)))
        else:
            self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if trop.get("annoncer", True):
            self.send_header("Content-Length", str(len(corps) + surplus[1]))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        self.envoyer_corps(nom, corps, surplus)

    def envoyer_sans_fin(self, octet):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        morceau = octet * (1 << 20)
        entete = b"%x\r\n" % len(morceau)
        try:
            while True:
                self.wfile.write(entete + morceau + b"\r\n")
        except (BrokenPipeError, ConnectionResetError, OSError):
            self.close_connection = True

    @staticmethod
    def lire_plage(plage, taille):
        """The start offset of "bytes=N-" or "bytes=N-M"; None when unsatisfiable."""
        plage = plage.strip()
        if not plage.startswith("bytes="):
            return None
        premier = plage[len("bytes="):].split(",", 1)[0]
        debut_txt, _, _ = premier.partition("-")
        try:
            debut = int(debut_txt)
        except ValueError:
            return None
        if debut >= taille and taille > 0:
            return None
        return debut

    def envoyer_corps(self, nom, corps, surplus):
        bloquer = self.etat.panne_pour(nom, {"bloquer"})
        couper = self.etat.panne_pour(nom, {"couper"})
        lent = self.etat.panne_pour(nom, {"lent"})
        octet, reste = surplus
        if bloquer or couper or lent:
            corps, reste = corps + octet * reste, 0
        try:
            if couper:
                apres = min(int(couper.get("apres", 0)), len(corps))
                self.wfile.write(corps[:apres])
                self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            if bloquer:
                apres = min(int(bloquer.get("apres", 0)), len(corps))
                self.wfile.write(corps[:apres])
                self.wfile.flush()
                time.sleep(float(bloquer.get("secondes", 60)))
                corps = corps[apres:]
            if lent:
                morceau = max(1, int(lent.get("morceau", 1024)))
                pause = float(lent.get("pause", 0.05))
                for i in range(0, len(corps), morceau):
                    self.wfile.write(corps[i:i + morceau])
                    self.wfile.flush()
                    time.sleep(pause)
                return
            self.wfile.write(corps)
            # A large surplus goes out piece by piece, never whole in memory.
            bloc = memoryview(octet * min(reste, 1 << 20))
            while reste > 0:
                self.wfile.write(bloc[:reste])
                reste -= len(bloc)
        except (BrokenPipeError, ConnectionResetError, OSError):
            self.close_connection = True


class Serveur(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser(description="serveur de mises a jour pour les tests")
    parser.add_argument("depot", help="dossier du depot")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--panne", action="append", default=[], help="panne en JSON")
    options_tls(parser)
    args = parser.parse_args()
    pannes = [json.loads(p) for p in args.panne]
    refus = refus_pannes(pannes)
    if refus:
        print(refus, file=sys.stderr)
        return 2
    serveur = ouvrir(Serveur, Gestionnaire, args.port)
    serveur.etat = Etat(args.depot, pannes)
    servir(serveur, contexte_tls(args), poll_interval=0.1)


if __name__ == "__main__":
    sys.exit(main())
