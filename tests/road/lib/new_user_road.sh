# Sourced by the roads of a new user through the client's real window (tests/road/linux_road.sh
# on Linux, tests/windows/release_new_user.sh on the installed release under Wine): the steps
# from the first sign-in to the sign-out, with the step bookkeeping, the screenshots and the
# check of the client's own output. Expects from the road, before new_user_road runs:
#   ROAD_NAME, shots (the screenshot folder), work (a scratch folder), ref (the gallery's
#   renderings), client_log and client_pid (the client's output file and process), WID;
#   the ROAD_* positions and probes (x y in the window's client area; linux_road.sh names each);
#   road_requests [PATH] ("METHOD PATH QUERY" per backend request), road_dev_post PATH JSON,
#   road_prefs_file, road_tunnel_running, road_token_stored, road_conf_file.
# ROAD_NOTIFICATIONS is "allow" ("Разрешить уведомления") or "later" ("Не сейчас").
. "$(dirname "${BASH_SOURCE[0]}")/screen.sh"

step=start
shot_number=0

road_fail() {
  echo "$ROAD_NAME: FAIL at step \"$step\": $*"
  # What the window showed when the step failed.
  [ -n "${WID:-}" ] && road_grab "$shots/failed.png"
  if [ -s "$client_log" ]; then
    echo "$ROAD_NAME: the client's last output:"
    tail -15 "$client_log" | sed 's/^/  /'
  fi
  echo "$ROAD_NAME: screenshots in $shots"
  # A display that went away is the machine's fault, not the client's: on_own_display runs the
  # road once more on a new one.
  if [ -n "${KIVO_XVFB_LOG:-}" ] && grep -q 'could not connect to display' "$client_log" 2>/dev/null &&
      ! xdpyinfo >/dev/null 2>&1; then
    exit 75
  fi
  exit 1
}

# The client's own output: a line of these fails the road, named with the step it came in.
road_bad_output='QPaintDevice|QObject::|QWidget::|QPainter::|Cannot'
road_checked_lines=0
check_client() {
  local lines
  lines=$(wc -l <"$client_log")
  # ROAD_FOREIGN_OUTPUT: lines that come from the platform, not from the client (Wine's own).
  if sed -n "$((road_checked_lines + 1)),\$p" "$client_log" | tr -d '\r' |
      grep -vE "${ROAD_FOREIGN_OUTPUT:-^\$}" | grep -E "$road_bad_output" >"$work/bad" 2>/dev/null; then
    road_fail "the client wrote: $(head -3 "$work/bad" | tr '\n' ' ')"
  fi
  road_checked_lines=$lines
  if [ -n "$client_pid" ] && ! kill -0 "$client_pid" 2>/dev/null; then
    wait "$client_pid"
    road_fail "the client ended (exit status $?)"
  fi
}

# begin NAME: a new step; the previous one's output is checked first.
begin() {
  check_client
  step=$1
  echo "$ROAD_NAME: ...  $step"
}
ok() { check_client; echo "$ROAD_NAME: ok   $step${1:+: $1}"; }

# shot NAME [SECONDS]: the settled window as the next numbered screenshot, in $last_shot.
shot() {
  shot_number=$((shot_number + 1))
  last_shot=$(printf '%s/%02d-%s.png' "$shots" "$shot_number" "$1")
  road_settle "$last_shot" "${2:-5}"
}
# snap NAME: the window at once, without waiting for it to settle.
snap() {
  shot_number=$((shot_number + 1))
  last_shot=$(printf '%s/%02d-%s.png' "$shots" "$shot_number" "$1")
  road_grab "$last_shot"
}
# scroll_shot NAME: the view under ROAD_SCROLL_POINT scrolled to its end, as the next screenshot.
scroll_shot() {
  shot_number=$((shot_number + 1))
  last_shot=$(printf '%s/%02d-%s.png' "$shots" "$shot_number" "$1")
  road_scroll_to_end "$ROAD_SCROLL_POINT" "$last_shot" || road_fail "the view never stopped scrolling"
}

# wait_for SECONDS WHAT COMMAND...: a bounded wait for a state, failing the step with WHAT; the
# client's end or a bad line of its output fails it at once.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local end=$((SECONDS + seconds))
  while :; do
    check_client
    "$@" && return 0
    [ "$SECONDS" -ge "$end" ] && road_fail "$what (waited ${seconds} s)"
    sleep 0.2
  done
}

# The window's state as a fresh picture shows it.
page_is() { road_grab "$work/probe.png" && [ "$(road_page "$work/probe.png")" = "$1" ]; }
title_is() { road_grab "$work/probe.png" && [ "$(road_title "$work/probe.png")" = "$1" ]; }
# colour_near "X Y" RRGGBB: most of the 5 × 5 pixels around the point have about that colour.
colour_near() {
  local x=${1% *} y=${1#* }
  road_grab "$work/probe.png" &&
    [ "$(road_pixels count "$work/probe.png" $((x - 2)) $((y - 2)) $((x + 2)) $((y + 2)) "$2" 24)" -ge 13 ]
}
# screen_is LIMIT EXPECTED OTHER...: a fresh picture is within LIMIT of the reference EXPECTED
# and nearer to it than to the others.
screen_is() { road_grab "$work/probe.png" && road_nearest "$work/probe.png" "$@" >/dev/null; }

# requested PATH [QUERY-PART]: the backend has answered a request to PATH (an unreachable backend
# is no answer).
requested() { road_requests "$1" >"$work/requests" && grep -qF -- "${2:-}" "$work/requests"; }

# The module's preferences, and its diagnostics lines.
pref() {
  local file
  file=$(road_prefs_file)
  [ -n "$file" ] || return 1
  python3 -c '
import json, sys
v = json.load(open(sys.argv[1], encoding="utf-8")).get("kivo." + sys.argv[2])
if v is None: sys.exit(1)
print(v if isinstance(v, str) else json.dumps(v, ensure_ascii=False))' "$file" "$1"
}
pref_is() { [ "$(pref "$1")" = "$2" ]; }
diag_lines() { pref diag_log_v1 | python3 -c 'import json, sys; print("\n".join(json.load(sys.stdin)))'; }

# nearest_or_fail LIMIT EXPECTED OTHER... WHAT: the last shot shows the reference EXPECTED.
nearest_or_fail() {
  local what=${*: -1}
  set -- "${@:1:$#-1}"
  road_nearest "$last_shot" "$@" >"$work/nearest" || road_fail "$what ($(cat "$work/nearest"))"
}

# slide_shown N: the last shot shows onboarding page N, by its dots.
slide_shown() {
  local page
  page=$(road_page "$last_shot")
  [ "$page" = "$1" ] || road_fail "the dots show page $page, not $1"
}

# new_user_road: from the sign-in screen to the sign-out.
new_user_road() {
  local n i
  # ---- The first sign-in, by mouse and keyboard.
  begin "sign-in as active"
  road_click "$ROAD_LOGIN_FIELD"
  road_type active
  road_click "$ROAD_PASSWORD_FIELD"
  road_type active123
  snap sign-in-typed
  road_click "$ROAD_SIGN_IN_BUTTON"
  wait_for 30 "no sign-in request reached the backend" requested /api/auth/login
  wait_for 30 "the onboarding did not open after the sign-in" page_is 0
  ok

  # ---- The onboarding: "Далее" on every slide, and a drag back on one.
  begin "onboarding: the first slide"
  shot onboarding-welcome
  slide_shown 0
  ok
  for n in 1 2; do
    begin "onboarding: \"Далее\" to slide $((n + 1))"
    road_click "$ROAD_NEXT_BUTTON"
    wait_for 10 "the page did not turn to slide $((n + 1))" page_is "$n"
    shot "onboarding-slide-$((n + 1))"
    slide_shown "$n"
    ok
  done
  begin "onboarding: a drag rightwards on slide 3, back to slide 2"
  road_drag "$ROAD_SLIDE_LEFT" "$ROAD_SLIDE_RIGHT"
  wait_for 10 "the drag did not turn back to slide 2" page_is 1
  shot onboarding-dragged-back
  slide_shown 1
  ok
  begin "onboarding: \"Далее\" on slide 2 again"
  road_click "$ROAD_NEXT_BUTTON"
  wait_for 10 "the page did not turn to slide 3" page_is 2
  shot onboarding-slide-3-again
  slide_shown 2
  ok
  begin "onboarding: \"Далее\" on slide 3 to the notifications page"
  road_click "$ROAD_NEXT_BUTTON"
  wait_for 10 "the page did not turn to the notifications page" page_is 3
  shot onboarding-notifications
  slide_shown 3
  ok
  # A sideways drag that starts on "Разрешить уведомления" is the pages': the slides follow the
  # pointer while the button is held and turn back at release; nothing is allowed.
  begin "onboarding: a drag from \"Разрешить уведомления\" turns back to slide 3"
  local rest=$last_shot held moved
  local ax=${ROAD_ALLOW_NOTIFICATIONS% *} ay=${ROAD_ALLOW_NOTIFICATIONS#* }
  xdotool mousemove --window "$WID" $((ax - 140)) "$ay" mousedown 1 2>/dev/null
  for i in 1 2 3 4 5 6 7 8; do
    xdotool mousemove --window "$WID" $((ax - 140 + 35 * i)) "$ay" 2>/dev/null
    sleep 0.03
    if [ "$i" = 4 ]; then
      snap onboarding-held-on-allow
      held=$last_shot
    fi
  done
  xdotool mouseup 1 2>/dev/null
  # The turn as it runs (where it stands depends on the machine's speed).
  snap onboarding-turning-back
  moved=$(road_distance "$held" "$rest")
  python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) > 0.04 else 1)' "$moved" ||
    road_fail "the slides stood still under the held pointer (distance $moved from the page at rest)"
  wait_for 10 "the drag did not turn back to slide 3" page_is 2
  shot onboarding-dragged-off-allow
  slide_shown 2
  pref notifications_enabled >/dev/null && road_fail "the drag allowed notifications"
  pref_is onboarding_done_v1 true && road_fail "the drag ended the onboarding"
  ok "held $moved from the page at rest"
  begin "onboarding: \"Далее\" on slide 3 to the notifications page again"
  road_click "$ROAD_NEXT_BUTTON"
  wait_for 10 "the page did not turn to the notifications page" page_is 3
  shot onboarding-notifications-again
  slide_shown 3
  ok

  # ---- The notifications choice, then the main shell.
  if [ "$ROAD_NOTIFICATIONS" = allow ]; then
    begin "notifications: \"Разрешить уведомления\""
    road_click "$ROAD_ALLOW_NOTIFICATIONS"
  else
    begin "notifications: \"Не сейчас\""
    road_click "$ROAD_NOT_NOW"
  fi
  wait_for 15 "the onboarding was not completed" pref_is onboarding_done_v1 true
  if [ "$ROAD_NOTIFICATIONS" = allow ]; then
    pref_is notifications_enabled true || road_fail "notifications_enabled is not true"
  else
    pref notifications_enabled >/dev/null && road_fail "\"Не сейчас\" wrote notifications_enabled"
  fi
  wait_for 20 "the home screen shows no \"Не защищено\"" title_is disconnected
  wait_for 20 "the main shell asked for no servers" requested /api/awg/servers
  wait_for 30 "the main shell sent no heartbeat" requested /api/awg/heartbeat device_id=
  shot main-shell
  ok "onboarding done; main shell with the servers"

  # ---- Connect; while "Подключение…" shows, pick another server; end up on that server.
  begin "connect: the power button and the permission explanation"
  # The configuration comes late (within the client's time-out), so the pick below comes while
  # the first connect is out.
  road_dev_post /dev/faults '{"path":"/api/awg/me","delay_ms":7000,"times":2}' ||
    road_fail "the backend did not take the delay"
  road_click "$ROAD_POWER_BUTTON"
  wait_for 10 "no permission explanation with \"Продолжить\"" colour_near "$ROAD_PRIMING_CONTINUE" 7C5CFF
  shot priming 2
  road_click "$ROAD_PRIMING_CONTINUE"
  wait_for 10 "no \"Подключение…\" after \"Продолжить\"" title_is connecting
  snap connecting
  ok

  begin "pick another server while \"Подключение…\" shows"
  road_click "$ROAD_SERVER_CARD"
  wait_for 10 "the server sheet did not open" colour_near "$ROAD_SHEET_PANEL" 15151E
  shot server-sheet 2
  road_click "$ROAD_SHEET_SECOND_SERVER"
  road_grab "$work/probe.png"
  [ "$(road_title "$work/probe.png")" = connecting ] ||
    road_fail "the home screen showed $(road_title "$work/probe.png") right after the pick, not \"Подключение…\""
  snap picked-while-connecting
  wait_for 10 "the pick was not stored" pref_is awg_selected_server "$ROAD_PICKED_SERVER_ID"
  ok

  begin "connected to the picked server"
  wait_for 60 "the home screen never showed \"Защищено\"" title_is connected
  wait_for 30 "the tunnel service is not running" road_tunnel_running
  grep -q '^MTU = 1280' "$(road_conf_file)" 2>/dev/null || road_fail "kivo.conf has no 'MTU = 1280'"
  local last_config last_connect
  last_config=$(road_requests /api/awg/me | tail -1)
  case $last_config in
    *"server_id=$ROAD_PICKED_SERVER_ID&"*) ;;
    *) road_fail "the last configuration asked for is not server $ROAD_PICKED_SERVER_ID's: $last_config" ;;
  esac
  last_connect=$(diag_lines | grep -F 'connect →' | tail -1)
  case $last_connect in
    *"\"$ROAD_PICKED_SERVER_NAME\" (id $ROAD_PICKED_SERVER_ID)"*) ;;
    *) road_fail "the last connect was not to \"$ROAD_PICKED_SERVER_NAME\": $last_connect" ;;
  esac
  # Still up a status poll later, on the same server.
  sleep 2.5
  title_is connected || road_fail "the tunnel did not stay up"
  pref_is awg_selected_server "$ROAD_PICKED_SERVER_ID" || road_fail "the selection moved off the picked server"
  shot connected 3
  diag_lines | grep -E '\[VPN\]|\[NET\]' >"$shots/connect-lines.txt"
  if grep -q 'superseded before its configuration arrived' "$shots/connect-lines.txt"; then
    ok "connected to $ROAD_PICKED_SERVER_NAME; the earlier server's connect was dropped"
  else
    ok "connected to $ROAD_PICKED_SERVER_NAME (the earlier server's configuration came before the pick)"
  fi

  # ---- Every tab, scrolled to its end.
  local names=(home instructions subscription support)
  for i in 0 1 2 3; do
    begin "tab ${names[$i]} scrolled to its end"
    road_click "${ROAD_TABS[$i]}"
    shot "tab-${names[$i]}" 3
    scroll_shot "tab-${names[$i]}-end"
    ok
  done

  # ---- The settings, scrolled to their end, and the sign-out.
  begin "settings"
  road_click "$ROAD_SETTINGS_BUTTON"
  shot settings
  nearest_or_fail "$ROAD_SAME_SCREEN" "$ref/settings_screen.png" "$ref/settings_screen_bottom.png" \
    "$ref/auth_sign_in.png" "the settings page did not open"
  scroll_shot settings-end
  nearest_or_fail "$ROAD_SAME_SCREEN" "$ref/settings_screen_bottom.png" "$ref/settings_screen.png" \
    "the settings' end does not show the sign-out button"
  ok

  begin "sign-out"
  road_click "$ROAD_SIGN_OUT_BUTTON"
  wait_for 10 "no sign-out question" screen_is "$ROAD_SAME_DIALOG" "$ref/settings_logout_dialog.png" \
    "$ref/settings_screen_bottom.png"
  shot sign-out-question
  road_click "$ROAD_SIGN_OUT_CONFIRM"
  wait_for 15 "the sign-in screen did not come back" screen_is "$ROAD_SAME_SCREEN" "$ref/auth_sign_in.png" \
    "$ref/settings_logout_dialog.png" "$ref/settings_screen_bottom.png"
  shot signed-out
  nearest_or_fail "$ROAD_SAME_SCREEN" "$ref/auth_sign_in.png" "$ref/settings_screen_bottom.png" \
    "the window does not show the sign-in screen"
  road_token_stored && road_fail "the sign-in token is still stored"
  road_tunnel_running || road_fail "the sign-out stopped the tunnel"
  ok "back on the sign-in screen, the token gone, the tunnel still up"
}
