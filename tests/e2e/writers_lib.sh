# Command lines writing reminders.json at once, shared by the Linux and the wine tests.
# The caller defines add ACKS TEXT (one command; TEXT goes to ACKS when it ended with status 0)
# and sets count, file and work.

# 100 pairs, then 20 rounds of 10, each round waited for; every acknowledged add is in the
# file once, and few failed.
adds_at_once() {
    for i in $(seq 100); do
        add "$work/pairs" "par-$i-a" &
        add "$work/pairs" "par-$i-b" &
        wait
    done
    for round in $(seq 20); do
        for i in $(seq 10); do add "$work/tens" "diez-$round-$i" & done
        wait
    done
    local status=0
    python3 "$count" --strict "$file" "pairs at once" "$work/pairs" || status=1
    python3 "$count" --strict "$file" "ten at once" "$work/tens" || status=1
    ((status == 0)) || fail "acknowledged adds are missing"
    [[ $(wc -l <"$work/pairs") -ge 190 && $(wc -l <"$work/tens") -ge 190 ]] ||
        fail "too few adds succeeded: $(tail -5 "$work/cli.log")"
}
