#!/usr/bin/env python3
"""Turns ui/, config/ and the bridge script into one C++ source at build time.

Every file under ui/ is compressed with the brotli tool and placed in a
minimal perfect-hash table keyed by "/path" (hash and displace: one seed per
bucket); the context (config/contexte.json.in, which the build writes out
with the version of CMakeLists.txt's project()) and config/permissions.json
become plain initialisers, so nothing is parsed at run time.
"""
import argparse
import base64
import hashlib
import json
import os
import subprocess
import sys

MASQUE = 0xFFFFFFFF


def hachage(octets: bytes, graine: int) -> int:
    # Seeded FNV-1a with a final mix; src/coquille/fichiers_embarques.cpp has the same.
    h = (2166136261 ^ graine) & MASQUE
    for b in octets:
        h ^= b
        h = (h * 16777619) & MASQUE
    h ^= h >> 16
    h = (h * 0x7FEB352D) & MASQUE
    h ^= h >> 15
    return h


def table_parfaite(cles):
    n = len(cles)
    if n == 0:
        return [], []
    seaux = [[] for _ in range(n)]
    for i, c in enumerate(cles):
        seaux[hachage(c, 0) % n].append(i)
    deplacements = [0] * n
    places = [None] * n
    for b in sorted(range(n), key=lambda b: -len(seaux[b])):
        if not seaux[b]:
            continue
        graine = 1
        while True:
            cases = [hachage(cles[i], graine) % n for i in seaux[b]]
            if len(set(cases)) == len(cases) and all(places[c] is None for c in cases):
                break
            graine += 1
            if graine > 10_000_000:
                sys.exit("embarquer : aucune table parfaite trouvée")
        deplacements[b] = graine
        for i, c in zip(seaux[b], cases):
            places[c] = i
    return deplacements, places


def litteral(octets: bytes) -> str:
    # One string literal cut into lines; octal escapes never swallow a following digit.
    morceaux = []
    ligne = []
    for i, b in enumerate(octets):
        ligne.append("\\%03o" % b)
        if len(ligne) == 40:
            morceaux.append('"' + "".join(ligne) + '"')
            ligne = []
    if ligne or not morceaux:
        morceaux.append('"' + "".join(ligne) + '"')
    return "\n    ".join(morceaux)


def texte_cpp(texte: str) -> str:
    return litteral(texte.encode("utf-8"))


def compresser(chemin: str) -> bytes:
    return subprocess.run(["brotli", "-c", "-q", "11", "--", chemin],
                          check=True, stdout=subprocess.PIPE).stdout


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--ui", required=True)
    p.add_argument("--config", required=True)
    p.add_argument("--contexte", required=True)
    p.add_argument("--pont", required=True)
    p.add_argument("--sortie", required=True)
    a = p.parse_args()

    fichiers = []
    for dossier, sous, noms in os.walk(a.ui):
        sous.sort()
        for nom in sorted(noms):
            complet = os.path.join(dossier, nom)
            cle = "/" + os.path.relpath(complet, a.ui).replace(os.sep, "/")
            with open(complet, "rb") as f:
                taille = len(f.read())
            fichiers.append((cle.encode("utf-8"), compresser(complet), taille))
    deplacements, places = table_parfaite([f[0] for f in fichiers])

    with open(a.contexte, encoding="utf-8") as f:
        contexte = json.load(f)
    with open(os.path.join(a.config, "permissions.json"), encoding="utf-8") as f:
        permissions = json.load(f)
    with open(a.pont, "rb") as f:
        pont = f.read()
    empreinte = "'sha256-" + base64.b64encode(hashlib.sha256(pont).digest()).decode() + "'"

    icones = []
    for rel in contexte["identite"]["icones"]:
        if rel.endswith(".png"):
            with open(os.path.join(a.config, rel), "rb") as f:
                icones.append(f.read())

    s = []
    s.append("// Produit par outils/embarquer.py ; ne pas modifier.")
    s.append('#include "coquille/donnees_generees.hpp"')
    s.append("namespace vornal::coquille {")
    s.append("namespace {")
    for i, (cle, comp, taille) in enumerate(fichiers):
        s.append("const char contenu_%d[] =\n    %s;" % (i, litteral(comp)))
    s.append("const FichierEmbarque fichiers[] = {")
    for place in places:
        cle, comp, taille = fichiers[place]
        s.append("    {%s, {reinterpret_cast<const unsigned char*>(contenu_%d), %d}, %d},"
                 % (litteral(cle), place, len(comp), taille))
    if not places:
        s.append("    {}")
    s.append("};")
    s.append("const std::uint32_t deplacements[] = {%s};"
             % (", ".join(str(d) for d in deplacements) or "0"))
    for i, png in enumerate(icones):
        s.append("const char icone_%d[] =\n    %s;" % (i, litteral(png)))
    s.append("const std::span<const unsigned char> icones[] = {%s};" % ", ".join(
        "{reinterpret_cast<const unsigned char*>(icone_%d), %d}" % (i, len(png))
        for i, png in enumerate(icones)))
    directives = contexte["politique"]
    s.append("const std::string_view politique[] = {%s};"
             % ", ".join(texte_cpp(d) for d in directives))
    pages = sorted(contexte["empreintes_pages"].items())
    for i, (page, liste) in enumerate(pages):
        s.append("const std::string_view empreintes_page_%d[] = {%s};"
                 % (i, ", ".join(texte_cpp(e) for e in liste) or '""'))
    s.append("const EmpreintesPage empreintes_pages[] = {%s};" % ", ".join(
        "{%s, {empreintes_page_%d, %d}}" % (texte_cpp(page), i, len(liste))
        for i, (page, liste) in enumerate(pages)))
    groupes = list(permissions["operations"].items())
    ops = [g + ":" + o for g, liste in groupes for o in liste]
    s.append("const std::string_view operations[] = {%s};"
             % ",\n    ".join(texte_cpp(o) for o in ops))
    s.append("const std::string_view fenetres_permises[] = {%s};"
             % ", ".join(texte_cpp(f) for f in permissions["fenetres"]))
    s.append("const char pont[] =\n    %s;" % litteral(pont))
    s.append("}  // namespace")
    s.append("")
    ident = contexte["identite"]
    fen = contexte["fenetre"]

    def b(v):
        return "true" if v else "false"

    s.append("const DonneesGenerees& donnees_generees() {")
    s.append("  static const DonneesGenerees donnees{")
    s.append("      .nom = %s, .version = %s, .identifiant = %s, .description = %s, .paquet = %s,"
             % tuple(texte_cpp(ident[k]) for k in
                     ("nom", "version", "identifiant", "description", "paquet")))
    s.append("      .fenetre = {.libelle = %s, .page = %s, .titre = %s,"
             % tuple(texte_cpp(fen[k]) for k in ("libelle", "page", "titre")))
    s.append("                  .largeur = %d, .hauteur = %d, .largeur_min = %d, .hauteur_min = %d,"
             % (fen["largeur"], fen["hauteur"], fen["largeur_min"], fen["hauteur_min"]))
    s.append("                  .centree = %s, .redimensionnable = %s, .maximisable = %s,"
             " .minimisable = %s, .fermable = %s, .decorations = %s, .ombre = %s,"
             " .visible = %s, .focus = %s, .plein_ecran = %s, .maximisee = %s,"
             " .transparente = %s, .toujours_devant = %s, .depot_fichiers = %s,"
             " .scripts = %s, .raccourcis_zoom = %s, .navigation_privee = %s,"
             % tuple(b(fen[k]) for k in
                     ("centree", "redimensionnable", "maximisable", "minimisable", "fermable",
                      "decorations", "ombre", "visible", "focus", "plein_ecran", "maximisee",
                      "transparente", "toujours_devant", "depot_fichiers", "scripts",
                      "raccourcis_zoom", "navigation_privee")))
    s.append("                  .fond = {%d, %d, %d, %d}}," % tuple(fen["fond"]))
    s.append("      .politique = politique,")
    s.append("      .empreinte_globale = %s," % texte_cpp(empreinte))
    s.append("      .empreintes_pages = empreintes_pages,")
    s.append("      .icones = icones,")
    s.append("      .identifiant_permissions = %s," % texte_cpp(permissions["identifiant"]))
    s.append("      .fenetres_permises = fenetres_permises,")
    s.append("      .operations = operations,")
    s.append("      .script_pont = {pont, sizeof pont - 1},")
    s.append("      .fichiers = fichiers,")
    s.append("      .deplacements = deplacements,")
    s.append("      .nombre_fichiers = %d," % len(fichiers))
    s.append("  };")
    s.append("  return donnees;")
    s.append("}")
    s.append("}  // namespace vornal::coquille")

    temporaire = a.sortie + ".tmp"
    with open(temporaire, "w", encoding="utf-8") as f:
        f.write("\n".join(s) + "\n")
    os.replace(temporaire, a.sortie)


if __name__ == "__main__":
    main()
