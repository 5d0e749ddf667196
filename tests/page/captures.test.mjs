// The screenshots of the page at the window's default and minimum sizes,
// for a person to look at, and the layout they must keep.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  Banc,
  demarrer as demarrerPage,
  etatInitial,
  nonInstalle,
  verification,
  note,
  etatCompte,
  joueuse,
} from "./banc.mjs";

const banc = Banc.duFichier();

const demarrer = (...args) => demarrerPage(banc, ...args);

// The pictures land in the test output folder.
test("captures à 1366 × 800 et 1100 × 660 ; la colonne d'accueil reste au-dessus de la zone de jeu", async () => {
  for (const [largeur, hauteur] of [
    [1366, 800],
    [1100, 660],
  ]) {
    const taille = largeur + "x" + hauteur;
    const notes = [
      note({
        sections: [
          {
            titre: "Armes",
            citation: "Le sable ne pardonne pas.",
            blocs: [
              { titre: "Fusils", points: ["Dégâts : 10 ⇒ 12", "Portée : 40 m ⇒ 45 m", "Recul réduit en visée"] },
              { titre: "Construction", points: ["Les murs se posent plus vite", "Temps de pose : 0,3 s ⇒ 0,25 s"] },
            ],
          },
        ],
      }),
    ];
    // Without transitions the pictures show the final look at once.
    const v = await demarrer(
      { largeur, hauteur, mouvement: "reduce" },
      etatInitial({ build_local: 41, notes_vues: 41, joueur: "Rex" }),
      verification({ notes, build_distant: 42, comptes: true }),
    );
    await v.repondre("compte_etat", etatCompte({ connecte: true, compte: joueuse }));
    await v.attendreEtat("maj");
    await v.emettre("progression", {
      phase: "telechargement",
      fait: 812_000_000,
      total: 1_930_000_000,
      vitesse: 14_200_000,
      fichiers_faits: 20,
      fichiers_total: 48,
    });
    await v.page.evaluate(() => document.fonts.ready);
    const g = await v.page.evaluate(() => {
      const r = (id) => document.getElementById(id).getBoundingClientRect();
      return {
        colonne: r("colonne-gauche").bottom,
        zone: r("zone-jouer").top,
        principal: r("principal").right,
        amis: r("amis").left,
      };
    });
    assert.ok(g.colonne <= g.zone, `colonne ${g.colonne} au-dessus de la zone ${g.zone} (${taille})`);
    assert.ok(g.principal <= g.amis, `zone principale ${g.principal} avant le panneau ${g.amis} (${taille})`);
    await v.capture("accueil-maj-" + taille);
    await v.repondre("installer", etatInitial({ build_local: 42, patch_local: "1.5", joueur: "Rex" }));
    await v.attendreEtat("jouer");
    await v.page.evaluate(() => {
      document.getElementById("toast").hidden = true;
    });
    await v.capture("accueil-jouer-" + taille);
    await v.page.click('.onglet[data-vue="notes"]');
    await v.capture("notes-" + taille);
    await v.page.click('.onglet[data-vue="parametres"]');
    await v.capture("parametres-" + taille);
    await v.page.click('.onglet[data-vue="accueil"]');
    await v.page.click("#btn-replier");
    await v.capture("panneau-replie-" + taille);
    await v.fermer();

    const w = await demarrer({ largeur, hauteur, mouvement: "reduce" }, nonInstalle(), verification());
    await w.page.click("#bouton-principal");
    await w.page.evaluate(() => document.fonts.ready);
    await w.capture("installation-" + taille);
    await w.fermer();
  }
});
