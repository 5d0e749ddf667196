// Placeholder page script until the real page lands.
window.scriptPage = true;
window.clicsEssai = 0;
document.getElementById("bouton-essai").addEventListener("click", () => {
  window.clicsEssai += 1;
});
document.getElementById("bouton-minimiser").addEventListener("click", () => {
  window.coquille.fenetre.minimize();
});
document.getElementById("bouton-fermer").addEventListener("click", () => {
  window.coquille.fenetre.close();
});
