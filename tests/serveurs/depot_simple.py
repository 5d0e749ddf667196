#!/usr/bin/env python3
"""Serves a depot folder on 127.0.0.1 for the tests.

Prints the chosen port on the first line of stdout, then serves until killed.
Each request's path with its query is appended to --journal, one a line,
followed by a tab and the request's User-Agent. With --certificat and --cle
it speaks HTTPS with that certificate. --erreur PATH=CODE answers CODE with
an empty body for that path (query ignored); --rediriger PATH=URL answers
302 to URL; --tronquer PATH announces 1000 bytes, sends 10 and closes.
"""

import argparse
import functools
import http.server
import sys
import threading

from demarrage import contexte_tls, options_tls, ouvrir, servir


class Gestionnaire(http.server.SimpleHTTPRequestHandler):
    journal = None
    erreurs = {}
    redirections = {}
    tronques = set()
    verrou = threading.Lock()

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def send_head(self):
        if self.journal:
            with self.verrou, open(self.journal, "a", encoding="utf-8") as sortie:
                sortie.write(f"{self.path}\t{self.headers.get('User-Agent', '')}\n")
        chemin = self.path.split("?", 1)[0]
        if chemin in self.redirections:
            self.send_response(302)
            self.send_header("Location", self.redirections[chemin])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return None
        if chemin in self.tronques:
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self.close_connection = True
            return None
        code = self.erreurs.get(chemin)
        if code:
            self.send_response(code)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return None
        return super().send_head()


def main():
    arguments = argparse.ArgumentParser(description=__doc__)
    arguments.add_argument("--dossier", required=True)
    arguments.add_argument("--journal")
    options_tls(arguments)
    arguments.add_argument("--erreur", action="append", default=[])
    arguments.add_argument("--rediriger", action="append", default=[])
    arguments.add_argument("--tronquer", action="append", default=[])
    options = arguments.parse_args()

    Gestionnaire.journal = options.journal
    for erreur in options.erreur:
        chemin, code = erreur.rsplit("=", 1)
        Gestionnaire.erreurs[chemin] = int(code)
    for redirection in options.rediriger:
        chemin, cible = redirection.split("=", 1)
        Gestionnaire.redirections[chemin] = cible
    Gestionnaire.tronques.update(options.tronquer)
    gestionnaire = functools.partial(Gestionnaire, directory=options.dossier)
    serveur = ouvrir(http.server.ThreadingHTTPServer, gestionnaire)
    servir(serveur, contexte_tls(options))
    return 0


if __name__ == "__main__":
    sys.exit(main())
