// Écrans de compte : connexion, inscription, code reçu par e-mail, mot de passe
// oublié, déconnexion. Module importé par app.js, dont il prend l'état du
// compte et les aides de la page ; rien ne s'y exécute au chargement. Ce
// qu'app.js n'importe pas est exporté pour les tests.
import {
  $,
  afficherParametres,
  afficherProfil,
  afficherVue,
  compte,
  definirCompte,
  erreur,
  invoke,
  toast,
} from "./app.js";

export const FORMULAIRES = ["connexion", "inscription", "code", "oubli", "nouveau"];
export const flux = { email: "", rester: true };
let infosCompte = null;
let minuteurPseudo = null;
const attentes = new Map();
// The last code of the code form that the service answered (a refusal):
// the same code for the same address is not sent again until the field
// changes. A failure that got no answer (the service out of reach, accounts
// not open) leaves nothing here, so the code can be sent again.
let codeRepondu = null;
const SANS_REPONSE = ["reseau", "inactif"];

const formulaire = (nom) => $("f-" + nom);
const nomDe = (f) => f.id.slice(2);
const pseudoDe = (etatCompte) => (etatCompte && etatCompte.compte && etatCompte.compte.pseudo) || "";

export function afficherCompte() {
  const ouvert = compte.actif === true && compte.connecte !== true;
  const ecran = $("ecran-compte");
  const avant = !ecran.hidden;
  document.body.classList.toggle("ecran-compte", ouvert);
  ecran.hidden = !ouvert;
  if (ouvert && !avant) {
    montrer("connexion");
    if (compte.message) messageFormulaire("connexion", compte.message);
  }
  afficherProfil();
  afficherParametres();
}

export function montrer(nom) {
  for (const n of FORMULAIRES) formulaire(n).hidden = n !== nom;
  const f = formulaire(nom);
  effacerErreurs(f);
  for (const e of f.querySelectorAll(".email-flux")) e.textContent = flux.email;
  if (nom === "inscription") preparerInscription();
  setTimeout(() => {
    // L'avis de code envoyé, ouvert juste après, garde le focus sur son bouton.
    if (!$("modale-spam").hidden) return;
    const champs = [...f.querySelectorAll("input")];
    const vide = champs.find((i) => i.type !== "checkbox" && i.value === "");
    const cible = vide || champs[0];
    if (cible) cible.focus();
  }, 30);
}

function effacerErreurs(f) {
  for (const l of f.querySelectorAll(".champ, .case")) l.classList.remove("invalide");
  for (const a of f.querySelectorAll(".aide-champ")) {
    a.classList.remove("erreur", "ok");
    a.textContent = a.dataset.aide || "";
  }
  const m = f.querySelector(".message-formulaire");
  m.hidden = true;
  m.classList.remove("info");
}

function messageFormulaire(nom, texte, info = false) {
  const m = formulaire(nom).querySelector(".message-formulaire");
  m.textContent = texte;
  m.classList.toggle("info", info === true);
  m.hidden = false;
}

function montrerErreur(nom, e) {
  const f = formulaire(nom);
  const texte = erreur(e);
  const nomChamp = e && typeof e === "object" && typeof e.champ === "string" ? e.champ : "";
  const champ =
    nomChamp === "" ? null : [...f.querySelectorAll("[data-champ]")].find((l) => l.dataset.champ === nomChamp);
  if (!champ) {
    messageFormulaire(nom, texte);
    return;
  }
  champ.classList.add("invalide");
  const aide = champ.querySelector(".aide-champ");
  if (aide) aide.textContent = texte;
  else messageFormulaire(nom, texte);
  const saisie = [...champ.querySelectorAll("input")].find((i) => i.type !== "checkbox");
  if (saisie) saisie.focus();
}

async function envoyer(nom, action) {
  const f = formulaire(nom);
  const b = f.querySelector(".envoyer");
  if (b.disabled) return;
  effacerErreurs(f);
  b.disabled = true;
  try {
    await action(f);
  } catch (e) {
    montrerErreur(nom, e);
  } finally {
    b.disabled = false;
  }
}

function valeur(f, nom) {
  const i = f.querySelector('input[name="' + nom + '"]');
  if (!i) return "";
  return i.type === "checkbox" ? i.checked : i.value.trim();
}

function motDePasse(f) {
  const i = f.querySelector('input[name="mot_de_passe"]');
  return i ? i.value : "";
}

function connecte(etatCompte, texte) {
  definirCompte(etatCompte);
  for (const i of $("ecran-compte").querySelectorAll('input[name="mot_de_passe"], input[name="code"]')) i.value = "";
  afficherCompte();
  toast(texte, true);
}

async function preparerInscription() {
  if (infosCompte) return;
  let r;
  try {
    r = await invoke("compte_infos", {});
  } catch {
    return; // nouvel essai la prochaine fois que le formulaire s'affiche
  }
  infosCompte = r;
  const v = r ? r.conditions_version : undefined;
  const aUneValeur = v !== undefined && v !== null && v !== "" && v !== 0 && v !== false;
  formulaire("inscription").querySelector('[data-champ="conditions"]').hidden = !aUneValeur;
}

export function modaleSpam(emailAffiche) {
  $("spam-email").textContent = emailAffiche || flux.email;
  $("modale-spam").hidden = false;
  $("spam-ok").focus();
}

export function fermerModaleSpam() {
  $("modale-spam").hidden = true;
  const f = FORMULAIRES.map(formulaire).find((x) => !x.hidden);
  const code = f && f.querySelector('input[name="code"]');
  if (code) code.focus();
}

export function demarrerAttente(b) {
  let reste = 60;
  b.disabled = true;
  b.textContent = "Renvoyer le code (60 s)";
  clearInterval(attentes.get(b));
  attentes.set(
    b,
    setInterval(() => {
      reste -= 1;
      if (reste > 0) {
        b.textContent = "Renvoyer le code (" + reste + " s)";
        return;
      }
      clearInterval(attentes.get(b));
      attentes.delete(b);
      b.disabled = false;
      b.textContent = "Renvoyer le code";
    }, 1000),
  );
}

const renvoyerDe = (nom) => formulaire(nom).querySelector(".renvoyer");

const ACTIONS = {
  async connexion(f) {
    const email = valeur(f, "email");
    const rester = valeur(f, "rester");
    let r;
    try {
      r = await invoke("compte_connecter", { email, mot_de_passe: motDePasse(f), rester });
    } catch (e) {
      if (!(e && e.code === "email_non_verifie")) throw e;
      flux.email = email;
      flux.rester = rester;
      invoke("compte_renvoyer", { email }).catch(() => {});
      montrer("code");
      messageFormulaire("code", "Confirme d'abord ton adresse e-mail : un nouveau code vient d'être envoyé.", true);
      demarrerAttente(renvoyerDe("code"));
      modaleSpam(typeof e.email === "string" && e.email !== "" ? e.email : email);
      return;
    }
    connecte(r, "Bienvenue, " + pseudoDe(r) + " !");
  },

  async inscription(f) {
    const email = valeur(f, "email");
    const conditions = f.querySelector('[data-champ="conditions"]');
    const r = await invoke("compte_inscrire", {
      pseudo: valeur(f, "pseudo"),
      email,
      mot_de_passe: motDePasse(f),
      conditions: !conditions.hidden && valeur(f, "conditions") === true,
    });
    flux.email = email;
    flux.rester = true;
    const envoye = r && typeof r.email === "string" && r.email !== "" ? r.email : email;
    montrer("code");
    messageFormulaire("code", "Compte créé : le code a été envoyé à " + envoye + ".", true);
    demarrerAttente(renvoyerDe("code"));
    modaleSpam(envoye);
  },

  async code(f) {
    const email = flux.email;
    const code = valeur(f, "code");
    let r;
    try {
      r = await invoke("compte_verifier", { email, code, rester: flux.rester });
    } catch (e) {
      if (!(e && typeof e === "object" && SANS_REPONSE.includes(e.code))) codeRepondu = { email, code };
      throw e;
    }
    connecte(r, "Adresse confirmée : bienvenue, " + pseudoDe(r) + " !");
  },

  async oubli(f) {
    const email = valeur(f, "email");
    await invoke("compte_oubli", { email });
    flux.email = email;
    montrer("nouveau");
    demarrerAttente(renvoyerDe("nouveau"));
    modaleSpam(email);
  },

  async nouveau(f) {
    await invoke("compte_nouveau_mdp", { email: flux.email, code: valeur(f, "code"), mot_de_passe: motDePasse(f) });
    formulaire("connexion").querySelector('input[name="email"]').value = flux.email;
    montrer("connexion");
    messageFormulaire("connexion", "Mot de passe changé : connecte-toi avec le nouveau.", true);
  },
};

function verifierPseudo(saisie) {
  const champ = saisie.closest(".champ");
  const aide = champ.querySelector(".aide-champ");
  champ.classList.remove("invalide");
  aide.classList.remove("ok", "erreur");
  aide.textContent = aide.dataset.aide || "";
  clearTimeout(minuteurPseudo);
  minuteurPseudo = null;
  const texte = saisie.value.trim();
  if ([...texte].length < 3) return;
  minuteurPseudo = setTimeout(async () => {
    minuteurPseudo = null;
    let r;
    try {
      r = await invoke("compte_pseudo", { valeur: texte });
    } catch {
      return; // le service revérifie le pseudo à l'inscription
    }
    if (saisie.value.trim() !== texte) return;
    if (r && r.disponible === true) {
      aide.textContent = "Disponible !";
      aide.classList.add("ok");
    } else {
      aide.textContent = r && typeof r.message === "string" ? r.message : "";
      aide.classList.add("erreur");
    }
  }, 450);
}

// The code in the field was answered already, for the address of the flow.
function dejaRepondu(f) {
  return codeRepondu !== null && codeRepondu.email === flux.email && codeRepondu.code === valeur(f, "code");
}

function filtrerCode(saisie) {
  const chiffres = saisie.value.replace(/[^0-9]/g, "").slice(0, 6);
  if (saisie.value !== chiffres) saisie.value = chiffres;
  if (codeRepondu !== null && saisie.form.id === "f-code" && chiffres !== codeRepondu.code) codeRepondu = null;
  if (saisie.form.id === "f-code" && chiffres.length === 6) saisie.form.requestSubmit();
}

// Un collage passe par ici : la longueur maximale du champ couperait
// « 12 34 56 » avant que les espaces ne soient retirés.
function collerCode(evenement, saisie) {
  const texte = evenement.clipboardData ? evenement.clipboardData.getData("text") : "";
  evenement.preventDefault();
  const debut = saisie.selectionStart ?? saisie.value.length;
  const fin = saisie.selectionEnd ?? saisie.value.length;
  saisie.value = (saisie.value.slice(0, debut) + texte + saisie.value.slice(fin)).replace(/[^0-9]/g, "").slice(0, 6);
  filtrerCode(saisie);
}

async function renvoyerCode(b) {
  const nom = nomDe(b.closest("form"));
  const commande = b.dataset.renvoyer === "verification" ? "compte_renvoyer" : "compte_oubli";
  try {
    await invoke(commande, { email: flux.email });
  } catch (e) {
    messageFormulaire(nom, erreur(e));
    return;
  }
  messageFormulaire(nom, "Nouveau code envoyé : regarde aussi dans tes courriers indésirables (spam).", true);
  demarrerAttente(b);
}

function allerVers(b) {
  const ici = b.closest("form").querySelector('input[name="email"]');
  const adresse = (ici && ici.value.trim()) || flux.email;
  const cible = formulaire(b.dataset.aller);
  const la = cible.querySelector('input[name="email"]');
  if (adresse && la && la.value.trim() === "") la.value = adresse;
  montrer(b.dataset.aller);
}

function basculerOeil(b) {
  const saisie = b.parentElement.querySelector("input");
  const clair = saisie.type === "password";
  saisie.type = clair ? "text" : "password";
  b.classList.toggle("actif", clair);
  const texte = clair ? "Masquer le mot de passe" : "Afficher le mot de passe";
  b.setAttribute("aria-label", texte);
  b.title = texte;
}

function ouvrirLienConditions(evenement, b) {
  evenement.preventDefault(); // ne coche pas la case
  const adresse = infosCompte ? infosCompte["lien_" + b.dataset.lien] : "";
  if (typeof adresse !== "string" || adresse === "") return;
  invoke("ouvrir_lien", { url: adresse }).catch((e) => toast(erreur(e)));
}

async function deconnecter() {
  try {
    definirCompte(await invoke("compte_deconnecter", {}));
  } catch (e) {
    toast(erreur(e));
    return;
  }
  afficherVue("accueil");
  afficherCompte();
}

export function attacherCompte() {
  for (const nom of FORMULAIRES) {
    formulaire(nom).addEventListener("submit", (e) => {
      e.preventDefault();
      if (nom === "code" && dejaRepondu(formulaire(nom))) return;
      envoyer(nom, ACTIONS[nom]);
    });
  }
  const ecran = $("ecran-compte");
  const pseudo = formulaire("inscription").querySelector('input[name="pseudo"]');
  pseudo.addEventListener("input", () => verifierPseudo(pseudo));
  for (const i of ecran.querySelectorAll('input[name="code"]')) {
    i.addEventListener("input", () => filtrerCode(i));
    i.addEventListener("paste", (e) => collerCode(e, i));
  }
  for (const b of ecran.querySelectorAll(".renvoyer")) b.addEventListener("click", () => renvoyerCode(b));
  for (const b of ecran.querySelectorAll("[data-aller]")) b.addEventListener("click", () => allerVers(b));
  for (const b of ecran.querySelectorAll(".oeil")) b.addEventListener("click", () => basculerOeil(b));
  for (const b of ecran.querySelectorAll("[data-lien]")) b.addEventListener("click", (e) => ouvrirLienConditions(e, b));
  $("spam-ok").addEventListener("click", fermerModaleSpam);
  $("param-deconnexion").addEventListener("click", deconnecter);
}
