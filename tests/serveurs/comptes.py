#!/usr/bin/env python3
"""Accounts-service double for tests and the demo, on 127.0.0.1 with an
ephemeral port printed alone on the first line of stdout.

The /v1 endpoints behave like the real service: sign-up sends a six-digit
code (kept here instead of mailed: GET /_controle/code?email=...), sign-in
refuses an unconfirmed address with "email_non_verifie", renewal rotates the
tokens, sign-out revokes them.

Control, for the tests:
  POST /_controle/comptes   {"pseudo", "email", "mot_de_passe", "role"?, "verifie"?}
                            creates an account (confirmed unless verifie is false)
  POST /_controle/regles    a list of switches replacing the current ones:
      {"chemin": "/v1/...", "fois": N?, "mode": M, ...}
        mode "reponse": answers "statut" with the raw text "corps" (may be
                        empty) and "type" as Content-Type (application/json)
        mode "muet":    accepts the request and never answers
        mode "coupe":   announces "corps" but sends only its first half, then
                        closes the connection
        mode "rediriger": answers "statut" (307) with Location "vers"
        mode "sans_fin": answers "statut" (200) with a chunked body of
                        blanks that never ends
      chemin absent: every /v1 path; fois absent: every request;
      "attente": seconds to wait before acting (any mode)
  GET  /_controle/requetes  the /v1 requests seen: [{"methode", "chemin",
                            "brut" (path and query as sent), "requete"
                            (raw query), "corps" (raw body),
                            "type", "agent", "schema" (http or https)}]
  GET  /_controle/code?email=...  {"code": the last code sent to that address}
A switch or an account with a mode or field not listed here is refused with
400 and the reason as text.

--compte pseudo:email:mot_de_passe (repeatable) creates confirmed accounts at
start, for the demo; every code sent is also printed on stderr. With
--certificat and --cle it speaks HTTPS with that certificate; with
--aussi-en-clair as well, a connection that does not open with a TLS
handshake is answered in plain HTTP on the same port.
"""

import argparse
import json
import secrets
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

from champs_controle import refus_champs
from demarrage import contexte_tls, options_tls, ouvrir, servir

INFOS = {
    "conditions_version": "2026-03",
    "lien_conditions": "https://vornal.example/conditions",
    "lien_confidentialite": "https://vornal.example/confidentialite",
}


# The fields each mode of a switch takes beside "chemin", "fois", "mode" and
# "attente", with their types.
CHAMPS_REGLE = {
    "reponse": {"statut": (int,), "corps": (str,), "type": (str,)},
    "muet": {},
    "coupe": {"statut": (int,), "corps": (str,)},
    "rediriger": {"statut": (int,), "vers": (str,)},
    "sans_fin": {"statut": (int,)},
}
COMMUNS_REGLE = {"chemin": (str,), "fois": (int,), "mode": (str,), "attente": (int, float)}
CHAMPS_COMPTE = {"pseudo": (str,), "email": (str,), "mot_de_passe": (str,), "role": (str,),
                 "verifie": (bool,)}


def refus_regles(regles):
    """Why a list of switches is refused, or None."""
    if not isinstance(regles, list):
        return "liste de regles attendue"
    for regle in regles:
        if not isinstance(regle, dict):
            return "regle qui n'est pas un objet : %r" % (regle,)
        mode = regle.get("mode", "reponse")
        if mode not in CHAMPS_REGLE:
            return "mode inconnu : %r" % (mode,)
        if mode == "rediriger" and "vers" not in regle:
            return "rediriger sans vers"
        refus = refus_champs(regle, dict(COMMUNS_REGLE, **CHAMPS_REGLE[mode]), mode)
        if refus:
            return refus
    return None


def refus_compte(compte):
    if not isinstance(compte, dict):
        return "compte qui n'est pas un objet"
    for champ in ("pseudo", "email", "mot_de_passe"):
        if champ not in compte:
            return "champ manquant pour le compte : %r" % champ
    return refus_champs(compte, CHAMPS_COMPTE, "compte")


def erreur(code, message, champ=None, email=None):
    contenu = {"code": code, "message": message}
    if champ is not None:
        contenu["champ"] = champ
    if email is not None:
        contenu["email"] = email
    return {"erreur": contenu}


class Etat:
    def __init__(self):
        self.verrou = threading.Lock()
        self.comptes = {}  # e-mail -> account
        self.sessions = {}  # renewal token -> e-mail
        self.codes = {}  # e-mail -> last code sent
        self.regles = []
        self.requetes = []
        self.prochain_id = 1

    def creer(self, pseudo, email, mot_de_passe, role="joueur", verifie=True):
        compte = {
            "id": self.prochain_id,
            "pseudo": pseudo,
            "email": email,
            "mot_de_passe": mot_de_passe,
            "role": role,
            "verifie": verifie,
        }
        self.prochain_id += 1
        self.comptes[email] = compte
        return compte

    def nouveau_code(self, email):
        code = "%06d" % secrets.randbelow(1000000)
        self.codes[email] = code
        # Instead of a mail: the demo's player reads it here.
        print("code pour %s : %s" % (email, code), file=sys.stderr, flush=True)
        return code

    def session(self, compte):
        renouvellement = secrets.token_urlsafe(24)
        self.sessions[renouvellement] = compte["email"]
        return {
            "compte": {k: compte[k] for k in ("id", "pseudo", "email", "role")},
            "acces": secrets.token_urlsafe(24),
            "renouvellement": renouvellement,
            "expire_dans": 900,
        }

    def regle_pour(self, chemin):
        for regle in self.regles:
            if "chemin" in regle and regle["chemin"] != chemin:
                continue
            fois = regle.get("fois")
            if fois is not None:
                if fois <= 0:
                    continue
                regle["fois"] = fois - 1
            return regle
        return None

    # Each endpoint returns (status, JSON value).
    def infos(self, _corps, _requete):
        return 200, INFOS

    def pseudo(self, _corps, requete):
        valeur = requete.get("valeur", [""])[0]
        if len(valeur) < 3:
            return 200, {"disponible": False, "message": "Ce pseudo est trop court."}
        if any(c["pseudo"].lower() == valeur.lower() for c in self.comptes.values()):
            return 200, {"disponible": False, "message": "Ce pseudo est déjà pris."}
        return 200, {"disponible": True, "message": "Ce pseudo est libre."}

    def inscription(self, corps, _requete):
        email, pseudo = corps.get("email", ""), corps.get("pseudo", "")
        if corps.get("conditions") is not True:
            return 400, erreur("conditions", "Accepte les conditions pour créer ton compte.", champ="conditions")
        if "@" not in email:
            return 400, erreur("email_invalide", "Cette adresse e-mail n'est pas valide.", champ="email")
        if email in self.comptes:
            return 409, erreur("email_pris", "Un compte existe déjà avec cette adresse.", champ="email")
        if any(c["pseudo"].lower() == pseudo.lower() for c in self.comptes.values()):
            return 409, erreur("pseudo_pris", "Ce pseudo est déjà pris.", champ="pseudo")
        if len(corps.get("mot_de_passe", "")) < 8:
            return 400, erreur("mot_de_passe_court", "Huit caractères au moins.", champ="mot_de_passe")
        self.creer(pseudo, email, corps["mot_de_passe"], verifie=False)
        self.nouveau_code(email)
        return 201, {"email": email, "message": "Un code t'a été envoyé."}

    def verification(self, corps, _requete):
        email = corps.get("email", "")
        compte = self.comptes.get(email)
        if compte is None or self.codes.get(email) != corps.get("code"):
            return 400, erreur("code_invalide", "Ce code n'est pas le bon.", champ="code")
        compte["verifie"] = True
        del self.codes[email]
        return 200, self.session(compte)

    def renvoyer(self, corps, _requete):
        email = corps.get("email", "")
        if email in self.comptes and not self.comptes[email]["verifie"]:
            self.nouveau_code(email)
        return 200, {"envoye": True}

    def connexion(self, corps, _requete):
        compte = self.comptes.get(corps.get("email", ""))
        if compte is None or compte["mot_de_passe"] != corps.get("mot_de_passe"):
            return 401, erreur("identifiants", "E-mail ou mot de passe incorrect.", champ="mot_de_passe")
        if not compte["verifie"]:
            return 403, erreur("email_non_verifie", "Confirme d'abord ton adresse e-mail.", email=compte["email"])
        return 200, self.session(compte)

    def renouveler(self, corps, _requete):
        email = self.sessions.pop(corps.get("renouvellement", ""), None)
        if email is None or email not in self.comptes:
            return 401, erreur("session_expiree", "Ta session a expiré : reconnecte-toi.")
        return 200, self.session(self.comptes[email])

    def deconnexion(self, corps, _requete):
        self.sessions.pop(corps.get("renouvellement", ""), None)
        return 200, {"deconnecte": True}

    def oubli(self, corps, _requete):
        if corps.get("email", "") in self.comptes:
            self.nouveau_code(corps["email"])
        return 200, {"envoye": True}

    def nouveau_mdp(self, corps, _requete):
        email = corps.get("email", "")
        if email not in self.comptes or self.codes.get(email) != corps.get("code"):
            return 400, erreur("code_invalide", "Ce code n'est pas le bon.", champ="code")
        if len(corps.get("mot_de_passe", "")) < 8:
            return 400, erreur("mot_de_passe_court", "Huit caractères au moins.", champ="mot_de_passe")
        self.comptes[email]["mot_de_passe"] = corps["mot_de_passe"]
        del self.codes[email]
        return 200, {"change": True}


ROUTES = {
    ("GET", "/v1/infos"): Etat.infos,
    ("GET", "/v1/pseudo"): Etat.pseudo,
    ("POST", "/v1/inscription"): Etat.inscription,
    ("POST", "/v1/verification"): Etat.verification,
    ("POST", "/v1/verification/renvoyer"): Etat.renvoyer,
    ("POST", "/v1/connexion"): Etat.connexion,
    ("POST", "/v1/renouveler"): Etat.renouveler,
    ("POST", "/v1/deconnexion"): Etat.deconnexion,
    ("POST", "/v1/mot-de-passe/oubli"): Etat.oubli,
    ("POST", "/v1/mot-de-passe/nouveau"): Etat.nouveau_mdp,
}


class Gestionnaire(BaseHTTPRequestHandler):
    etat = None

    def log_message(self, *_args):
        pass

    def envoyer(self, statut, contenu, type_="application/json"):
        donnees = contenu.encode("utf-8") if isinstance(contenu, str) else contenu
        self.send_response(statut)
        self.send_header("Content-Type", type_)
        self.send_header("Content-Length", str(len(donnees)))
        self.end_headers()
        self.wfile.write(donnees)

    def envoyer_json(self, statut, valeur):
        self.envoyer(statut, json.dumps(valeur, ensure_ascii=False))

    def corps(self):
        taille = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(taille) if taille else b""

    def do_GET(self):
        self.traiter("GET")

    def do_POST(self):
        self.traiter("POST")

    def traiter(self, methode):
        adresse = urlsplit(self.path)
        brut = self.corps()
        if adresse.path.startswith("/_controle/"):
            return self.controle(methode, adresse, brut)
        etat = self.etat
        with etat.verrou:
            etat.requetes.append({
                "methode": methode,
                "chemin": adresse.path,
                "brut": self.path,
                "requete": adresse.query,
                "corps": brut.decode("utf-8", "replace"),
                "type": self.headers.get("Content-Type"),
                "agent": self.headers.get("User-Agent"),
                "schema": "https" if isinstance(self.connection, ssl.SSLSocket) else "http",
            })
            regle = etat.regle_pour(adresse.path)
        if regle is not None:
            return self.appliquer(regle)
        route = ROUTES.get((methode, adresse.path))
        if route is None:
            return self.envoyer_json(404, erreur("introuvable", "Cette adresse n'existe pas."))
        try:
            corps = json.loads(brut) if brut else {}
            if not isinstance(corps, dict):
                raise ValueError
        except ValueError:
            return self.envoyer_json(400, erreur("requete", "Requête illisible."))
        with etat.verrou:
            statut, valeur = route(etat, corps, parse_qs(adresse.query, keep_blank_values=True))
        self.envoyer_json(statut, valeur)

    def appliquer(self, regle):
        mode = regle.get("mode", "reponse")
        time.sleep(regle.get("attente", 0))
        if mode == "muet":
            # Holds the connection open, silent, until the server goes away.
            while True:
                time.sleep(3600)
        if mode == "rediriger":
            self.send_response(regle.get("statut", 307))
            self.send_header("Location", regle["vers"])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if mode == "sans_fin":
            self.send_response(regle.get("statut", 200))
            self.send_header("Content-Type", "application/json")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            morceau = b" " * (64 << 10)
            try:
                while True:
                    self.wfile.write(b"%x\r\n" % len(morceau) + morceau + b"\r\n")
            except OSError:
                self.close_connection = True
            return
        corps = regle.get("corps", "").encode("utf-8")
        if mode == "coupe":
            self.send_response(regle.get("statut", 200))
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(corps)))
            self.end_headers()
            self.wfile.write(corps[: len(corps) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        self.envoyer(regle.get("statut", 200), corps, regle.get("type", "application/json"))

    def controle(self, methode, adresse, brut):
        etat = self.etat
        requete = parse_qs(adresse.query)
        with etat.verrou:
            if methode == "POST" and adresse.path in ("/_controle/comptes", "/_controle/regles"):
                try:
                    d = json.loads(brut)
                except ValueError:
                    return self.envoyer(400, b"json invalide", "text/plain")
                pour_comptes = adresse.path == "/_controle/comptes"
                refus = refus_compte(d) if pour_comptes else refus_regles(d)
                if refus:
                    return self.envoyer(400, refus.encode("utf-8"), "text/plain")
            if methode == "POST" and adresse.path == "/_controle/comptes":
                compte = etat.creer(d["pseudo"], d["email"], d["mot_de_passe"], d.get("role", "joueur"),
                                    d.get("verifie", True))
                return self.envoyer_json(200, {"id": compte["id"]})
            if methode == "POST" and adresse.path == "/_controle/regles":
                etat.regles = d
                return self.envoyer_json(200, {})
            if methode == "GET" and adresse.path == "/_controle/requetes":
                return self.envoyer_json(200, etat.requetes)
            if methode == "GET" and adresse.path == "/_controle/code":
                return self.envoyer_json(200, {"code": etat.codes.get(requete.get("email", [""])[0])})
        self.envoyer_json(404, {})


class ServeurDouble(ThreadingHTTPServer):
    """TLS when a connection opens with a handshake record, plain HTTP
    otherwise; the handshake runs on the connection's own thread."""

    contexte = None

    def finish_request(self, request, client_address):
        try:
            premier = request.recv(1, socket.MSG_PEEK)
        except OSError:
            return
        if premier == b"\x16":
            try:
                request = self.contexte.wrap_socket(request, server_side=True)
            except (OSError, ssl.SSLError):
                return
        try:
            super().finish_request(request, client_address)
        finally:
            if isinstance(request, ssl.SSLSocket):
                request.close()


def main():
    parametres = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parametres.add_argument("--port", type=int, default=0)
    parametres.add_argument("--compte", action="append", default=[])
    options_tls(parametres)
    parametres.add_argument("--aussi-en-clair", action="store_true")
    args = parametres.parse_args()
    etat = Etat()
    for texte in args.compte:
        pseudo, email, mot_de_passe = texte.split(":", 2)
        etat.creer(pseudo, email, mot_de_passe)
    Gestionnaire.etat = etat
    classe = ServeurDouble if args.certificat and args.aussi_en_clair else ThreadingHTTPServer
    serveur = ouvrir(classe, Gestionnaire, args.port)
    contexte = contexte_tls(args)
    if classe is ServeurDouble:
        # The handshake is chosen per connection, the listening socket stays plain.
        serveur.contexte, contexte = contexte, None
    servir(serveur, contexte)


if __name__ == "__main__":
    sys.exit(main())
