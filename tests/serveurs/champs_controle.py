"""What the doubles' control endpoints accept: each switch names its fields,
and a field outside them, or of another type, is refused with the reason."""


def refus_champs(objet, permis, quoi):
    """Why `objet` is refused, or None; `permis` maps each field to its types."""
    for champ, valeur in objet.items():
        if champ not in permis:
            return "champ inconnu pour %s : %r" % (quoi, champ)
        types = permis[champ]
        # A JSON true is no number, though Python's bool is an int.
        if (isinstance(valeur, bool) and bool not in types) or not isinstance(valeur, types):
            return "valeur invalide pour %s.%s : %r" % (quoi, champ, valeur)
    return None
