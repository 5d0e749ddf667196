// What the account screens' tests share: opening the page with accounts
// open, reading a form's state, typing and sending.
import { etatInitial, verification, etatCompte, joueuse } from "./banc.mjs";

export const connectee = (champs = {}) => etatCompte({ connecte: true, compte: joueuse, ...champs });

// Start with accounts open and the given account status.
export async function ouvrir(banc, etat = etatCompte(), options = {}) {
  const v = await banc.page(options);
  await v.repondre("etat_initial", etatInitial());
  await v.repondre("verifier", verification({ comptes: true }));
  await v.repondre("compte_etat", etat);
  await v.page.waitForFunction(() => app.compte.actif === true);
  return v;
}

export const formulaireVisible = (v) =>
  v.page.evaluate(() => [...document.querySelectorAll("#ecran-compte form")].filter((f) => !f.hidden).map((f) => f.id));

export const message = (v, id) =>
  v.page.evaluate((x) => {
    const m = document.querySelector("#" + x + " .message-formulaire");
    return { visible: !m.hidden, texte: m.textContent, info: m.classList.contains("info") };
  }, id);

export const invalides = (v, id) =>
  v.page.evaluate(
    (x) => [...document.querySelectorAll("#" + x + " .invalide")].map((l) => l.dataset.champ || l.className),
    id,
  );

export const focus = (v) =>
  v.page.evaluate(() => document.activeElement && (document.activeElement.name || document.activeElement.id));

// Types at the end of a field, as a player would after clicking into it.
export async function taper(v, selecteur, texte) {
  await v.page.focus(selecteur);
  await v.page.press(selecteur, "End");
  await v.page.keyboard.type(texte);
}

export async function envoyerFormulaire(v, id) {
  await v.page.click("#" + id + " button.envoyer");
}
