// The e-mail code: the unverified sign-in, the code fields, the resend
// countdown, and the forgotten then new password.
import { test } from "node:test";
import assert from "node:assert/strict";
import { Banc } from "./banc.mjs";
import {
  connectee,
  ouvrir,
  formulaireVisible,
  message,
  invalides,
  focus,
  taper,
  envoyerFormulaire,
} from "./ecran_compte.mjs";

const banc = Banc.duFichier();

test("connexion refusée « email_non_verifie » : renvoi non attendu, formulaire du code, compte à rebours, avis, choix « Rester connecté » gardé", async () => {
  const v = await ouvrir(banc);
  await v.page.fill("#f-connexion [name=email]", "nebula@exemple.fr");
  await v.page.click("#f-connexion [name=rester]");
  await envoyerFormulaire(v, "f-connexion");
  await v.rejeter("compte_connecter", {
    code: "email_non_verifie",
    message: "Adresse non vérifiée.",
    email: "n***@exemple.fr",
  });
  assert.deepEqual((await v.attendreAppel("compte_renvoyer")).args, { email: "nebula@exemple.fr" });
  await v.page.waitForFunction(() => !document.getElementById("modale-spam").hidden);
  await v.rejeter("compte_renvoyer", { code: "trop_de_demandes", message: "Trop de demandes." });
  assert.deepEqual(await formulaireVisible(v), ["f-code"]);
  assert.deepEqual(await message(v, "f-code"), {
    visible: true,
    info: true,
    texte: "Confirme d'abord ton adresse e-mail : un nouveau code vient d'être envoyé.",
  });
  assert.equal(await v.contenu("#f-code .email-flux"), "nebula@exemple.fr");
  assert.equal(await v.contenu("#spam-email"), "n***@exemple.fr");
  assert.equal(await v.contenu("#f-code .renvoyer"), "Renvoyer le code (60 s)"); // the clock stands still
  assert.equal(await v.page.locator("#f-code .renvoyer").isDisabled(), true);
  assert.equal(await focus(v), "spam-ok");
  await v.page.keyboard.press("Escape");
  assert.equal(await v.cache("#modale-spam"), true);
  assert.equal(await focus(v), "code");
  await v.page.keyboard.type("4a2 8-1 93");
  assert.deepEqual((await v.attendreAppel("compte_verifier")).args, {
    email: "nebula@exemple.fr",
    code: "428193",
    rester: false,
  });
  await v.repondre("compte_verifier", connectee());
  await v.page.waitForFunction(() => document.getElementById("ecran-compte").hidden);
  assert.deepEqual(await v.toast(), { visible: true, texte: "Adresse confirmée : bienvenue, Nebula !", info: true });
  assert.equal(await v.page.inputValue("#f-code [name=code]"), "");
  await v.fermer();
});

test("champs du code : chiffres seuls, six au plus, collage « 12 34 56 » envoyé tout de suite ; le nouveau mot de passe n'envoie pas seul", async () => {
  const v = await ouvrir(banc);
  await v.page.evaluate(() => {
    ecrans.flux.email = "nebula@exemple.fr";
    ecrans.montrer("code");
  });
  const coller = (selecteur, texte) =>
    v.page.locator(selecteur).evaluate((champ, t) => {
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

  await v.page.evaluate(() => ecrans.montrer("nouveau"));
  await v.page.clock.runFor(30);
  await v.page.waitForFunction(() => document.activeElement === document.querySelector("#f-nouveau [name=code]"));
  await taper(v, "#f-nouveau [name=code]", "65a43 2-1");
  assert.equal(await v.page.inputValue("#f-nouveau [name=code]"), "654321");
  await coller("#f-nouveau [name=code]", "");
  assert.deepEqual(await v.appels("compte_nouveau_mdp"), []);
  await v.fermer();
});

test("mot de passe oublié puis nouveau : adresse reportée, code envoyé, retour à la connexion avec l'adresse", async () => {
  const v = await ouvrir(banc);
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
  await v.page.waitForFunction(() =>
    document.querySelector('#f-nouveau [data-champ="mot_de_passe"]').classList.contains("invalide"),
  );
  assert.equal(await v.contenu("#f-nouveau [data-champ=mot_de_passe] .aide-champ"), "8 caractères au moins.");
  await envoyerFormulaire(v, "f-nouveau");
  assert.deepEqual((await v.attendreAppel("compte_nouveau_mdp", 2)).args, {
    email: "lune@exemple.fr",
    code: "111222",
    mot_de_passe: "  nouveau  ",
  });
  await v.page.evaluate(() => {
    document.querySelector("#f-connexion [name=email]").value = "";
  });
  await v.repondre("compte_nouveau_mdp", null);
  await v.page.waitForFunction(() => !document.getElementById("f-connexion").hidden);
  assert.equal(await v.page.inputValue("#f-connexion [name=email]"), "lune@exemple.fr");
  assert.deepEqual(await message(v, "f-connexion"), {
    visible: true,
    info: true,
    texte: "Mot de passe changé : connecte-toi avec le nouveau.",
  });
  await v.fermer();
});

test("renvoi du code : compte à rebours de 60 s, succès qui le relance, échec sans compte à rebours", async () => {
  const v = await ouvrir(banc);
  await v.page.evaluate(() => {
    ecrans.flux.email = "nebula@exemple.fr";
    ecrans.montrer("code");
    ecrans.demarrerAttente(document.querySelector("#f-code .renvoyer"));
  });
  const lien = () =>
    v.page.evaluate(() => {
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
  assert.deepEqual(await message(v, "f-code"), {
    visible: true,
    info: true,
    texte: "Nouveau code envoyé : regarde aussi dans tes courriers indésirables (spam).",
  });
  assert.deepEqual(await lien(), ["Renvoyer le code (60 s)", true]);
  assert.equal(await v.cache("#modale-spam"), true, "un renvoi n'ouvre pas l'avis");
  // L'autre lien passe par compte_oubli.
  await v.page.evaluate(() => ecrans.montrer("nouveau"));
  await v.page.click("#f-nouveau .renvoyer");
  assert.deepEqual((await v.attendreAppel("compte_oubli")).args, { email: "nebula@exemple.fr" });
  await v.fermer();
});

test("un code part une fois : pas de double envoi pendant la soumission, ni après la réponse tant que le champ ne change pas", async () => {
  const v = await ouvrir(banc);
  await v.page.evaluate(() => {
    ecrans.flux.email = "nebula@exemple.fr";
    ecrans.montrer("code");
  });
  const champ = "#f-code [name=code]";
  const envois = async () => (await v.appels("compte_verifier")).length;
  await taper(v, champ, "428193"); // the sixth digit sends it
  assert.deepEqual((await v.attendreAppel("compte_verifier")).args, {
    email: "nebula@exemple.fr",
    code: "428193",
    rester: true,
  });
  await v.page.press(champ, "Enter");
  await v.page.evaluate(() => document.getElementById("f-code").requestSubmit()); // as the sixth digit does
  assert.equal(await envois(), 1, "pendant la soumission");

  await v.rejeter("compte_verifier", { code: "code_invalide", message: "Code incorrect.", champ: "code" });
  await v.page.waitForFunction(() => !document.querySelector("#f-code button.envoyer").disabled);
  assert.equal((await message(v, "f-code")).texte, "Code incorrect.");
  await v.page.press(champ, "Enter");
  await v.page.click("#f-code button.envoyer");
  await v.page.evaluate(() => document.getElementById("f-code").requestSubmit());
  assert.equal(await envois(), 1, "le code déjà refusé ne repart pas");
  assert.deepEqual(
    await message(v, "f-code"),
    { visible: true, texte: "Code incorrect.", info: false },
    "la réponse reste affichée",
  );

  // The field changes: the next full code goes.
  await v.page.press(champ, "End");
  await v.page.keyboard.press("Backspace");
  await v.page.keyboard.type("4");
  assert.deepEqual((await v.attendreAppel("compte_verifier", 2)).args.code, "428194");
  await v.rejeter("compte_verifier", { code: "code_invalide", message: "Code incorrect." });
  await v.page.waitForFunction(() => !document.querySelector("#f-code button.envoyer").disabled);
  await v.page.press(champ, "Enter");
  assert.equal(await envois(), 2);
  // Back to a code answered before, typed again: a change of the field, so it goes.
  await v.page.press(champ, "End");
  await v.page.keyboard.press("Backspace");
  await v.page.keyboard.type("3");
  await v.attendreAppel("compte_verifier", 3);
  // The service out of reach gave no answer: the same code may go again.
  await v.rejeter("compte_verifier", {
    code: "reseau",
    message: "Impossible de joindre le serveur des comptes : vérifie ta connexion internet.",
  });
  await v.page.waitForFunction(() => !document.querySelector("#f-code button.envoyer").disabled);
  await v.page.press(champ, "Enter");
  assert.deepEqual((await v.attendreAppel("compte_verifier", 4)).args.code, "428193");
  assert.equal(await envois(), 4);
  await v.fermer();
});
