# Sourced by the scripts that run ctest (outils/tests, outils/sanitiseurs).
# The game's fixed port lies in Linux's range of ephemeral ports: under the
# suite's load another test's outgoing connection may take 127.0.0.1:47100 as
# its own end just when a game server binds it. Reserve it until the script
# exits.
reserver_port_jeu() {
  local reserve=/proc/sys/net/ipv4/ip_local_reserved_ports
  [ -w "$reserve" ] || return 0
  port_jeu_avant=$(cat "$reserve")
  trap 'echo "$port_jeu_avant" >/proc/sys/net/ipv4/ip_local_reserved_ports' EXIT
  echo "47100${port_jeu_avant:+,$port_jeu_avant}" >"$reserve"
}
