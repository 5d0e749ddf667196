// The account screens: sign-in, sign-up, e-mail code, forgotten and new
// password, where each error lands, the code fields, the resend countdown
// and sign-out.
import { test } from "node:test";
import assert from "node:assert/strict";
import { Banc, etatInitial, verification, etatCompte, joueuse } from "./banc.mjs";

const banc = Banc.duFichier();

const connectee = (champs = {}) => etatCompte({ connecte: true, compte: joueuse, ...champs });

// Start with accounts open and the given account status.
async function ouvrir(etat = etatCompte(), options = {}) {
  const v = await banc.page(options);
  await v.repondre("etat_initial", etatInitial());
  await v.repondre("verifier", verification({ comptes: true }));
  await v.repondre("compte_etat", etat);
  await v.page.waitForFunction(() => compte.actif === true);
  return v;
}

const formulaireVisible = (v) => v.page.evaluate(() =>
  [...document.querySelectorAll("#ecran-compte form")].filter((f) => !f.hidden).map((f) => f.id));

const message = (v, id) => v.page.evaluate((x) => {
  const m = document.querySelector("#" + x + " .message-formulaire");
  return { visible: !m.hidden, texte: m.textContent, info: m.classList.contains("info") };
}, id);

const invalides = (v, id) => v.page.evaluate((x) =>
  [...document.querySelectorAll("#" + x + " .invalide")].map((l) => l.dataset.champ || l.className), id);

const focus = (v) => v.page.evaluate(() => document.activeElement && (document.activeElement.name || document.activeElement.id));

// Types at the end of a field, as a player would after clicking into it.
async function taper(v, selecteur, texte) {
  await v.page.focus(selecteur);
  await v.page.press(selecteur, "End");
  await v.page.keyboard.type(texte);
}

async function envoyerFormulaire(v, id) {
  await v.page.click("#" + id + " button.envoyer");
}

test("comptes ouverts sans session : l'écran couvre le launcher, avec la raison du refus de la session", async () => {
  const v = await ouvrir(etatCompte({ message: "Ta session a expiré : reconnecte-toi." }));
  assert.equal(await v.cache("#ecran-compte"), false);
  assert.equal(await v.page.evaluate(() => document.body.classList.contains("ecran-compte")), true);
  assert.deepEqual(await formulaireVisible(v), ["f-connexion"]);
  assert.deepEqual(await message(v, "f-connexion"), { visible: true, texte: "Ta session a expiré : reconnecte-toi.", info: false });
  assert.equal(await v.contenu("#statut-joueur"), "Non connecté");
  assert.equal(await v.page.locator("#principal").evaluate((e) => getComputedStyle(e).visibility), "hidden");
  await v.page.clock.runFor(30); // focus of the shown form
  await v.page.waitForFunction(() => document.activeElement.name === "email");
  // La barre de titre reste utilisable au-dessus de l'écran.
  await v.page.click("#btn-reduire");
  assert.deepEqual(await v.fenetre(), ["minimize"]);
  await v.capture("compte-connexion-" + 1366 + "x" + 800);
  // Le bouton principal (appelé par le script) ne fait que rouvrir l'écran.
  await v.page.evaluate(() => appuiPrincipal());
  assert.deepEqual(await v.appels("jouer"), []);
  await v.fermer();
});

test("connexion acceptée : écran fermé, bienvenue, profil en ligne, bloc compte, mots de passe vidés", async () => {
  const v = await ouvrir();
  await v.page.fill("#f-connexion [name=email]", "  nebula@exemple.fr ");
  await v.page.fill("#f-connexion [name=mot_de_passe]", " secret 1 ");
  await v.page.click("#f-connexion [name=rester]");
  await envoyerFormulaire(v, "f-connexion");
  assert.deepEqual((await v.attendreAppel("compte_connecter")).args,
    { email: "nebula@exemple.fr", mot_de_passe: " secret 1 ", rester: false });
  assert.equal(await v.page.locator("#f-connexion button.envoyer").isDisabled(), true, "une seule soumission à la fois");
  await v.page.locator("#f-connexion").evaluate((f) => f.requestSubmit());
  await v.repondre("compte_connecter", connectee());
  await v.page.waitForFunction(() => document.getElementById("ecran-compte").hidden);
  assert.equal((await v.appels("compte_connecter")).length, 1);
  assert.deepEqual(await v.toast(), { visible: true, texte: "Bienvenue, Nebula !", info: true });
  assert.equal(await v.contenu("#nom-joueur"), "Nebula");
  assert.equal(await v.contenu("#statut-joueur"), "En ligne");
  assert.equal(await v.page.evaluate(() => document.getElementById("point-statut").classList.contains("en-ligne")), true);
  assert.equal(await v.cache("#reglage-compte"), false);
  assert.equal(await v.contenu("#param-compte"), "Nebula · nebula@exemple.fr");
  assert.equal(await v.page.inputValue("#f-connexion [name=mot_de_passe]"), "");
  assert.equal(await v.page.inputValue("#f-connexion [name=email]"), "nebula@exemple.fr");
  assert.equal(await v.page.evaluate(() => document.body.classList.contains("ecran-compte")), false);
  await v.fermer();
});

test("erreurs : sous le champ nommé quand il a une aide, sinon dans le message ; champ inconnu ou absent au message", async () => {
  const v = await ouvrir();
  const refus = { code: "identifiants", message: "E-mail ou mot de passe incorrect.", champ: "mot_de_passe" };
  await envoyerFormulaire(v, "f-connexion");
  await v.rejeter("compte_connecter", refus);
  await v.page.waitForFunction(() => !document.querySelector("#f-connexion button.envoyer").disabled);
  assert.deepEqual(await invalides(v, "f-connexion"), ["mot_de_passe"]);
  assert.deepEqual(await message(v, "f-connexion"), { visible: true, texte: "E-mail ou mot de passe incorrect.", info: false });
  assert.equal(await focus(v), "mot_de_passe");

  for (const e of [{ code: "x", message: "Champ inconnu.", champ: "adresse" }, { code: "reseau", message: "Pas de réseau." }, "Texte simple.", { code: "vide", message: "" }]) {
    await envoyerFormulaire(v, "f-connexion");
    await v.rejeter("compte_connecter", e);
    await v.page.waitForFunction(() => !document.querySelector("#f-connexion button.envoyer").disabled);
    assert.deepEqual(await invalides(v, "f-connexion"), [], JSON.stringify(e));
    const attendu = typeof e === "string" ? e : e.message || "[object Object]";
    assert.equal((await message(v, "f-connexion")).texte, attendu);
  }

  // Inscription : l'erreur du pseudo remplace son aide, en rouge ; la frappe suivante la rend.
  await v.page.click('#f-connexion [data-aller="inscription"]');
  await v.repondre("compte_infos", { conditions_version: "" });
  await v.page.fill("#f-inscription [name=pseudo]", "Ne");
  await envoyerFormulaire(v, "f-inscription");
  await v.rejeter("compte_inscrire", { code: "pseudo_pris", message: "Ce pseudo est déjà pris.", champ: "pseudo" });
  await v.page.waitForFunction(() => document.querySelector('#f-inscription [data-champ="pseudo"]').classList.contains("invalide"));
  const aide = "#f-inscription [data-champ=pseudo] .aide-champ";
  assert.equal(await v.contenu(aide), "Ce pseudo est déjà pris.");
  assert.equal(await v.page.locator(aide).evaluate((e) => getComputedStyle(e).color), "rgb(255, 158, 161)");
  assert.equal((await message(v, "f-inscription")).visible, false);
  await v.page.press("#f-inscription [name=pseudo]", "x");
  assert.equal(await v.contenu(aide), "Ton nom en jeu, visible par tous : le même dans le launcher et en jeu.");
  assert.deepEqual(await invalides(v, "f-inscription"), []);
  // La case des conditions (sans aide) est marquée et le texte va au message.
  await envoyerFormulaire(v, "f-inscription");
  await v.rejeter("compte_inscrire", { code: "conditions", message: "Accepte les conditions.", champ: "conditions" });
  await v.page.waitForFunction(() => !document.querySelector("#f-inscription .message-formulaire").hidden);
  assert.deepEqual(await invalides(v, "f-inscription"), ["conditions"]);
  assert.equal((await message(v, "f-inscription")).texte, "Accepte les conditions.");
  await v.fermer();
});

test("connexion refusée « email_non_verifie » : renvoi non attendu, formulaire du code, compte à rebours, avis, choix « Rester connecté » gardé", async () => {
  const v = await ouvrir();
  await v.page.fill("#f-connexion [name=email]", "nebula@exemple.fr");
  await v.page.click("#f-connexion [name=rester]");
  await envoyerFormulaire(v, "f-connexion");
  await v.rejeter("compte_connecter", { code: "email_non_verifie", message: "Adresse non vérifiée.", email: "n***@exemple.fr" });
  assert.deepEqual((await v.attendreAppel("compte_renvoyer")).args, { email: "nebula@exemple.fr" });
  await v.page.waitForFunction(() => !document.getElementById("modale-spam").hidden);
  await v.rejeter("compte_renvoyer", { code: "trop_de_demandes", message: "Trop de demandes." });
  assert.deepEqual(await formulaireVisible(v), ["f-code"]);
  assert.deepEqual(await message(v, "f-code"), { visible: true, info: true,
    texte: "Confirme d'abord ton adresse e-mail : un nouveau code vient d'être envoyé." });
  assert.equal(await v.contenu("#f-code .email-flux"), "nebula@exemple.fr");
  assert.equal(await v.contenu("#spam-email"), "n***@exemple.fr");
  assert.equal(await v.contenu("#f-code .renvoyer"), "Renvoyer le code (60 s)"); // the clock stands still
  assert.equal(await v.page.locator("#f-code .renvoyer").isDisabled(), true);
  assert.equal(await focus(v), "spam-ok");
  await v.page.keyboard.press("Escape");
  assert.equal(await v.cache("#modale-spam"), true);
  assert.equal(await focus(v), "code");
  await v.page.keyboard.type("4a2 8-1 93");
  assert.deepEqual((await v.attendreAppel("compte_verifier")).args, { email: "nebula@exemple.fr", code: "428193", rester: false });
  await v.repondre("compte_verifier", connectee());
  await v.page.waitForFunction(() => document.getElementById("ecran-compte").hidden);
  assert.deepEqual(await v.toast(), { visible: true, texte: "Adresse confirmée : bienvenue, Nebula !", info: true });
  assert.equal(await v.page.inputValue("#f-code [name=code]"), "");
  await v.fermer();
});

test("inscription : infos du service, case des conditions et ses liens, code envoyé à l'adresse de la réponse", async () => {
  const v = await ouvrir();
  await v.page.fill("#f-connexion [name=email]", "nova@exemple.fr");
  await v.page.click('#f-connexion [data-aller="inscription"]');
  assert.equal(await v.page.inputValue("#f-inscription [name=email]"), "nova@exemple.fr", "l'adresse suit vers le formulaire");
  await v.rejeter("compte_infos", { code: "reseau", message: "Pas de réseau." });
  await v.page.waitForFunction(() => window.__double.appels.every((a) => a.etat !== "attente"));
  assert.equal(await v.cache('#f-inscription [data-champ="conditions"]'), true);
  // Le service redemande ses infos à l'affichage suivant, puis plus jamais.
  await v.page.click('#f-inscription [data-aller="connexion"]');
  await v.page.click('#f-connexion [data-aller="inscription"]');
  await v.repondre("compte_infos", { conditions_version: "2026-01", lien_conditions: "https://vornal.fr/cgu", lien_confidentialite: "" });
  await v.page.waitForFunction(() => !document.querySelector('#f-inscription [data-champ="conditions"]').hidden);
  await v.page.click('#f-inscription [data-aller="connexion"]');
  await v.page.click('#f-connexion [data-aller="inscription"]');
  assert.equal((await v.appels("compte_infos")).length, 2);

  await v.page.click('#f-inscription [data-lien="conditions"]');
  assert.deepEqual((await v.attendreAppel("ouvrir_lien")).args, { url: "https://vornal.fr/cgu" });
  assert.equal(await v.page.isChecked("#f-inscription [name=conditions]"), false, "le lien ne coche pas la case");
  await v.rejeter("ouvrir_lien", "Lien refusé.");
  await v.page.waitForFunction(() => document.getElementById("toast").textContent === "Lien refusé.");
  await v.page.click('#f-inscription [data-lien="confidentialite"]');
  assert.equal((await v.appels("ouvrir_lien")).length, 1, "sans adresse, rien");

  await v.page.fill("#f-inscription [name=pseudo]", " Nova ");
  await v.page.fill("#f-inscription [name=mot_de_passe]", "motdepasse ");
  await v.page.check("#f-inscription [name=conditions]");
  await envoyerFormulaire(v, "f-inscription");
  const appel = await v.attendreAppel("compte_inscrire");
  assert.deepEqual(appel.args, { pseudo: "Nova", email: "nova@exemple.fr", mot_de_passe: "motdepasse ", conditions: true });
  await v.repondre("compte_inscrire", { email: "nova+confirm@exemple.fr" });
  await v.page.waitForFunction(() => !document.getElementById("f-code").hidden);
  assert.deepEqual(await message(v, "f-code"), { visible: true, info: true, texte: "Compte créé : le code a été envoyé à nova+confirm@exemple.fr." });
  assert.equal(await v.contenu("#spam-email"), "nova+confirm@exemple.fr");
  await v.page.click("#spam-ok");
  assert.equal(await v.cache("#modale-spam"), true);
  await v.page.fill("#f-code [name=code]", "123456");
  assert.deepEqual((await v.attendreAppel("compte_verifier")).args, { email: "nova@exemple.fr", code: "123456", rester: true });
  await v.fermer();
});

test("disponibilité du pseudo : rien sous 3 caractères, 450 ms de calme, réponse périmée ignorée", async () => {
  const v = await ouvrir();
  await v.page.click('#f-connexion [data-aller="inscription"]');
  await v.repondre("compte_infos", {});
  await v.page.clock.runFor(30); // focus of the shown form
  const pseudo = "#f-inscription [name=pseudo]";
  const aide = () => v.page.evaluate(() => {
    const a = document.querySelector("#f-inscription [data-champ=pseudo] .aide-champ");
    return [a.textContent, a.className];
  });
  await taper(v, pseudo, "Ne");
  await v.page.clock.runFor(1000);
  assert.deepEqual(await v.appels("compte_pseudo"), []);
  await taper(v, pseudo, "b");
  await v.page.clock.runFor(200);
  await taper(v, pseudo, "u");
  await v.page.clock.runFor(449);
  assert.deepEqual(await v.appels("compte_pseudo"), []);
  await v.page.clock.runFor(2);
  assert.deepEqual((await v.appels("compte_pseudo")).map((a) => a.args), [{ valeur: "Nebu" }]);
  await v.repondre("compte_pseudo", { disponible: true });
  await v.page.waitForFunction(() => document.querySelector("#f-inscription [data-champ=pseudo] .aide-champ").textContent === "Disponible !");
  assert.deepEqual(await aide(), ["Disponible !", "aide-champ ok"]);

  await taper(v, pseudo, "l");
  assert.deepEqual(await aide(), ["Ton nom en jeu, visible par tous : le même dans le launcher et en jeu.", "aide-champ"]);
  await v.page.clock.runFor(450);
  await taper(v, pseudo, "a"); // la réponse pour « Nebul » arrivera périmée
  await v.repondre("compte_pseudo", { disponible: false, message: "Déjà pris." });
  await v.page.clock.runFor(450);
  await v.repondre("compte_pseudo", { disponible: false, message: "Ce pseudo est déjà pris." });
  await v.page.waitForFunction(() => document.querySelector("#f-inscription [data-champ=pseudo] .aide-champ").classList.contains("erreur"));
  assert.deepEqual(await aide(), ["Ce pseudo est déjà pris.", "aide-champ erreur"]);
  assert.deepEqual((await v.appels("compte_pseudo")).map((a) => a.args.valeur), ["Nebu", "Nebul", "Nebula"]);
  await v.page.fill(pseudo, "Ne");
  assert.deepEqual(await aide(), ["Ton nom en jeu, visible par tous : le même dans le launcher et en jeu.", "aide-champ"]);
  await v.fermer();
});

test("champs du code : chiffres seuls, six au plus, collage « 12 34 56 » envoyé tout de suite ; le nouveau mot de passe n'envoie pas seul", async () => {
  const v = await ouvrir();
  await v.page.evaluate(() => { flux.email = "nebula@exemple.fr"; montrer("code"); });
  const coller = (selecteur, texte) => v.page.locator(selecteur).evaluate((champ, t) => {
    champ.focus();
    const donnees = new DataTransfer();
    donnees.setData("text/plain", t);
    champ.dispatchEvent(new ClipboardEvent("paste", { clipboardData: donnees, bubbles: true, cancelable: true }));
  }, texte);
  await coller("#f-code [name=code]", "12 34 56");
  assert.equal(await v.page.inputValue("#f-code [name=code]"), "123456");
  assert.deepEqual((await v.attendreAppel("compte_verifier")).args.code, "123456");
  await coller("#f-code [name=code]", "9");
  assert.equal((await v.appels("compte_verifier")).length, 1, "pas de double envoi pendant la soumission");
  await v.rejeter("compte_verifier", { code: "code_invalide", message: "Code incorrect.", champ: "code" });
  await v.page.waitForFunction(() => !document.querySelector("#f-code .message-formulaire").hidden);
  assert.deepEqual(await invalides(v, "f-code"), ["code"]);
  assert.equal((await message(v, "f-code")).texte, "Code incorrect.");

  await v.page.fill("#f-code [name=code]", "");
  await coller("#f-code [name=code]", "1234567");
  assert.equal(await v.page.inputValue("#f-code [name=code]"), "123456");
  await v.attendreAppel("compte_verifier", 2);
  await v.rejeter("compte_verifier", { code: "code_invalide", message: "Code incorrect." });

  await v.page.evaluate(() => montrer("nouveau"));
  await v.page.clock.runFor(30);
  await v.page.waitForFunction(() => document.activeElement === document.querySelector("#f-nouveau [name=code]"));
  await taper(v, "#f-nouveau [name=code]", "65a43 2-1");
  assert.equal(await v.page.inputValue("#f-nouveau [name=code]"), "654321");
  await coller("#f-nouveau [name=code]", "");
  assert.deepEqual(await v.appels("compte_nouveau_mdp"), []);
  await v.fermer();
});

test("mot de passe oublié puis nouveau : adresse reportée, code envoyé, retour à la connexion avec l'adresse", async () => {
  const v = await ouvrir();
  await v.page.fill("#f-connexion [name=email]", " lune@exemple.fr ");
  await v.page.click('#f-connexion [data-aller="oubli"]');
  assert.equal(await v.page.inputValue("#f-oubli [name=email]"), "lune@exemple.fr");
  await envoyerFormulaire(v, "f-oubli");
  assert.deepEqual((await v.attendreAppel("compte_oubli")).args, { email: "lune@exemple.fr" });
  await v.repondre("compte_oubli", null);
  await v.page.waitForFunction(() => !document.getElementById("f-nouveau").hidden);
  assert.equal(await v.contenu("#f-nouveau .email-flux"), "lune@exemple.fr");
  assert.equal(await v.contenu("#spam-email"), "lune@exemple.fr");
  assert.equal(await v.contenu("#f-nouveau .renvoyer"), "Renvoyer le code (60 s)"); // the clock stands still
  assert.equal(await v.page.locator("#f-nouveau .renvoyer").isDisabled(), true);
  await v.page.click("#spam-ok");
  await v.page.fill("#f-nouveau [name=code]", "111222");
  await v.page.fill("#f-nouveau [name=mot_de_passe]", "  nouveau  ");
  await envoyerFormulaire(v, "f-nouveau");
  await v.rejeter("compte_nouveau_mdp", { code: "mdp", message: "8 caractères au moins.", champ: "mot_de_passe" });
  await v.page.waitForFunction(() => document.querySelector('#f-nouveau [data-champ="mot_de_passe"]').classList.contains("invalide"));
  assert.equal(await v.contenu("#f-nouveau [data-champ=mot_de_passe] .aide-champ"), "8 caractères au moins.");
  await envoyerFormulaire(v, "f-nouveau");
  assert.deepEqual((await v.attendreAppel("compte_nouveau_mdp", 2)).args, { email: "lune@exemple.fr", code: "111222", mot_de_passe: "  nouveau  " });
  await v.page.evaluate(() => { document.querySelector("#f-connexion [name=email]").value = ""; });
  await v.repondre("compte_nouveau_mdp", null);
  await v.page.waitForFunction(() => !document.getElementById("f-connexion").hidden);
  assert.equal(await v.page.inputValue("#f-connexion [name=email]"), "lune@exemple.fr");
  assert.deepEqual(await message(v, "f-connexion"), { visible: true, info: true, texte: "Mot de passe changé : connecte-toi avec le nouveau." });
  await v.fermer();
});

test("renvoi du code : compte à rebours de 60 s, succès qui le relance, échec sans compte à rebours", async () => {
  const v = await ouvrir();
  await v.page.evaluate(() => { flux.email = "nebula@exemple.fr"; montrer("code"); demarrerAttente(document.querySelector("#f-code .renvoyer")); });
  const lien = () => v.page.evaluate(() => {
    const b = document.querySelector("#f-code .renvoyer");
    return [b.textContent, b.disabled];
  });
  assert.deepEqual(await lien(), ["Renvoyer le code (60 s)", true]);
  await v.page.clock.runFor(1000);
  assert.deepEqual(await lien(), ["Renvoyer le code (59 s)", true]);
  await v.page.clock.runFor(58_000);
  assert.deepEqual(await lien(), ["Renvoyer le code (1 s)", true]);
  await v.page.clock.runFor(1000);
  assert.deepEqual(await lien(), ["Renvoyer le code", false]);
  await v.page.clock.runFor(5000);
  assert.deepEqual(await lien(), ["Renvoyer le code", false]);

  await v.page.click("#f-code .renvoyer");
  assert.deepEqual((await v.attendreAppel("compte_renvoyer")).args, { email: "nebula@exemple.fr" });
  await v.rejeter("compte_renvoyer", { code: "trop_de_demandes", message: "Attends un peu." });
  await v.page.waitForFunction(() => !document.querySelector("#f-code .message-formulaire").hidden);
  assert.deepEqual(await message(v, "f-code"), { visible: true, texte: "Attends un peu.", info: false });
  assert.deepEqual(await lien(), ["Renvoyer le code", false]);
  await v.page.click("#f-code .renvoyer");
  await v.repondre("compte_renvoyer", null);
  await v.page.waitForFunction(() => document.querySelector("#f-code .renvoyer").disabled);
  assert.deepEqual(await message(v, "f-code"), { visible: true, info: true,
    texte: "Nouveau code envoyé : regarde aussi dans tes courriers indésirables (spam)." });
  assert.deepEqual(await lien(), ["Renvoyer le code (60 s)", true]);
  assert.equal(await v.cache("#modale-spam"), true, "un renvoi n'ouvre pas l'avis");
  // L'autre lien passe par compte_oubli.
  await v.page.evaluate(() => montrer("nouveau"));
  await v.page.click("#f-nouveau .renvoyer");
  assert.deepEqual((await v.attendreAppel("compte_oubli")).args, { email: "nebula@exemple.fr" });
  await v.fermer();
});

test("œil : le mot de passe passe en clair et revient, avec son libellé", async () => {
  const v = await ouvrir();
  const oeil = "#f-connexion .oeil";
  await v.page.click(oeil);
  const lire = () => v.page.evaluate(() => {
    const b = document.querySelector("#f-connexion .oeil");
    return [document.querySelector("#f-connexion [name=mot_de_passe]").type, b.classList.contains("actif"), b.getAttribute("aria-label")];
  });
  assert.deepEqual(await lire(), ["text", true, "Masquer le mot de passe"]);
  await v.page.click(oeil);
  assert.deepEqual(await lire(), ["password", false, "Afficher le mot de passe"]);
  await v.fermer();
});

test("déconnexion : l'écran s'ouvre sur la connexion ; refusée pendant une partie, rien ne change", async () => {
  const v = await ouvrir(connectee({ hors_ligne: true, connecte: true }));
  assert.equal(await v.cache("#ecran-compte"), true);
  assert.equal(await v.contenu("#statut-joueur"), "Hors ligne");
  assert.equal(await v.page.evaluate(() => document.getElementById("point-statut").classList.contains("en-ligne")), false);
  assert.equal(await v.contenu("#param-compte-aide"),
    "Hors ligne : le serveur des comptes est injoignable. Tu peux jouer ; ton compte sera vérifié à la prochaine ouverture.");
  assert.equal(await v.contenu("#amis-texte"), "La liste d'amis arrive bientôt : ce sera la même dans le launcher et en jeu.");
  await v.page.click('.onglet[data-vue="parametres"]');
  await v.page.click("#param-deconnexion");
  await v.rejeter("compte_deconnecter", "Quitte la partie avant de te déconnecter.");
  await v.page.waitForFunction(() => !document.getElementById("toast").hidden);
  assert.deepEqual(await v.toast(), { visible: true, texte: "Quitte la partie avant de te déconnecter.", info: false });
  assert.equal(await v.cache("#ecran-compte"), true);
  assert.equal(await v.contenu("#nom-joueur"), "Nebula");

  await v.page.click("#param-deconnexion");
  await v.repondre("compte_deconnecter", etatCompte());
  await v.page.waitForFunction(() => !document.getElementById("ecran-compte").hidden);
  assert.deepEqual(await formulaireVisible(v), ["f-connexion"]);
  assert.equal(await v.page.locator(".onglet.actif").getAttribute("data-vue"), "accueil");
  assert.equal(await v.cache("#reglage-compte"), true);
  assert.equal(await v.contenu("#statut-joueur"), "Non connecté");
  await v.fermer();
});

test("capture de l'inscription et de l'avis de code à 1100 × 660", async () => {
  const v = await ouvrir(etatCompte(), { largeur: 1100, hauteur: 660, mouvement: "reduce" });
  await v.page.click('#f-connexion [data-aller="inscription"]');
  await v.repondre("compte_infos", { conditions_version: "1" });
  await v.page.waitForFunction(() => !document.querySelector('#f-inscription [data-champ="conditions"]').hidden);
  await v.page.fill("#f-inscription [name=pseudo]", "Nova");
  await v.page.evaluate(() => document.fonts.ready);
  await v.capture("compte-inscription-1100x660");
  await v.page.evaluate(() => { flux.email = "nova@exemple.fr"; montrer("code"); modaleSpam(""); });
  await v.capture("compte-avis-code-1100x660");
  await v.fermer();
});
