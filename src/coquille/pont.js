// Injected before the page's own script: the page's only way to the program.
(() => {
  "use strict";
  if (window.coquille) return;
  const racine = "ipc://localhost/";

  async function appeler(chemin, args) {
    const reponse = await fetch(racine + chemin, {
      method: "POST",
      headers: { "Content-Type": "text/plain" },
      body: JSON.stringify(args === undefined ? {} : args),
    });
    const texte = await reponse.text();
    const valeur = texte === "" ? null : JSON.parse(texte);
    if (!reponse.ok) throw valeur;
    return valeur;
  }
  const operation = (nom, args) => appeler("coquille/" + encodeURIComponent(nom), args);

  const ecouteurs = new Map();
  let suivant = 1;

  async function listen(evenement, gestionnaire) {
    const id = suivant++;
    if (!ecouteurs.has(evenement)) ecouteurs.set(evenement, new Map());
    ecouteurs.get(evenement).set(id, gestionnaire);
    const retirer = () => {
      const liste = ecouteurs.get(evenement);
      if (liste) liste.delete(id);
    };
    try {
      await operation("evenements:ecouter", { evenement });
    } catch (e) {
      retirer();
      throw e;
    }
    return () => {
      retirer();
      operation("evenements:arreter_ecoute", { evenement }).catch(() => {});
    };
  }

  function recevoir(evenement, payload) {
    const liste = ecouteurs.get(evenement);
    if (!liste) return;
    for (const gestionnaire of [...liste.values()]) {
      try {
        gestionnaire({ event: evenement, payload });
      } catch (e) {
        console.error(e);
      }
    }
  }

  // Drag regions: only a press directly on the marked element counts; the
  // program starts the move once the pointer has travelled a few pixels.
  const marque = (e) => e.target instanceof Element && e.target.hasAttribute("data-coquille-deplacement");
  document.addEventListener("mousedown", (e) => {
    if (e.button === 0 && e.detail <= 1 && marque(e)) {
      operation("fenetre:demarrer_deplacement").catch(() => {});
    }
  }, true);
  document.addEventListener("dblclick", (e) => {
    if (e.button === 0 && marque(e)) {
      operation("fenetre:basculer_maximisation_region").catch(() => {});
    }
  }, true);

  const fenetre = Object.freeze({
    label: "main",
    minimize: () => operation("fenetre:minimiser"),
    unminimize: () => operation("fenetre:restaurer"),
    setFocus: () => operation("fenetre:donner_focus"),
    toggleMaximize: () => operation("fenetre:basculer_maximisation"),
    isMaximized: () => operation("fenetre:est_maximisee"),
    close: () => operation("fenetre:fermer"),
  });
  const dialogue = Object.freeze({
    message: (args) => operation("dialogue:message", args),
    open: (args) => operation("dialogue:ouvrir", args),
    save: (args) => operation("dialogue:enregistrer", args),
  });

  Object.defineProperty(window, "coquille", {
    value: Object.freeze({
      invoke: (nom, args) => appeler("commande/" + encodeURIComponent(nom), args),
      listen,
      emit: (evenement, payload) => operation("evenements:emettre", { evenement, payload }),
      operation,
      fenetre,
      dialogue,
      __recevoir: recevoir,
    }),
    writable: false,
    configurable: false,
  });
})();
