#!/usr/bin/env python3
"""Writes the paddle game's menu data: the gui sections of every screen
(menus.ini), the soft keyboard's key caps (keys.txt), the art the build
generates for them (../caromix_menus.cmake) and their items in package.txt
(the part after the marker line). The outputs are kept in the tree, so the
build needs no Python; run this again after changing it."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
MARK = "# --- menus (written by make_menus.py; edit that script, not this part)"

BG, INTRO, HELP, KEYBOARD, ROPE, ROPE_A = 1100700, 1100701, 1100702, 1100703, 1100704, 1100705
VOL_BACK, VOL_SOUND, VOL_MUSIC, BOX, BOX_A = 1100706, 1100707, 1100708, 1100709, 1100710
BOX_FONT = 1100711
HEAD0, BUTTON0 = 1100720, 1101000
FONT, FONT_A = 1100100, 1100101

items = []      # (id, name, file)
gens = []       # cmake lines
ini = []        # gui text lines

def art(id_, name, args, alpha=None):
    items.append((id_, name, name + ".ebm"))
    extra = f" --alpha @WORK@/{alpha}.ebm" if alpha else ""
    gens.append(f"zeph_data_gen(caromix_gui {name}.ebm zeph_art {args} -o @OUT@{extra})")
    if alpha:
        items.append((id_ + 1, alpha, alpha + ".ebm"))

BOLD = "${FONT_DIR}/DejaVuSans-Bold.ttf"
PLAIN = "${FONT_DIR}/DejaVuSans.ttf"

def text_args(text, size, color, font=BOLD):
    return f'--text "{text}" --font {font} --text-size {size} --text-color {color}'

art(BG, "menu_back", "backdrop")
art(INTRO, "intro", "field --state 3 " + text_args("CAROMIX|tap to start", 40, "FFFFFF"))
HELP_TEXT = ("HOW TO PLAY||Break every brick to clear the level.|Keep the ball in play with the paddle:|"
             "left and right keys, or drag the stylus.|Fire or lift the stylus to launch the ball.||"
             "BRICKS||Blue, green, red, yellow: one hit.|Grey and magenta: two hits.|"
             "Corner bricks turn to stone after two hits.|Dotted bricks take three and then explode.|"
             "Stone bricks only break with fire balls.|Hidden bricks show up when hit.||"
             "BONUS ITEMS||Catch the falling items with the paddle:|wider paddle, more balls, fire ball,|"
             "guns, a sticky paddle, extra life...|Watch out for the skull and the small paddle!||"
             "Points pay bricks into your island.")
art(HELP, "help", f"panel --size 400x760 " + text_args(HELP_TEXT, 15, "2A3040", PLAIN))
art(KEYBOARD, "keyboard", f"panel --size 396x182 --frames 2 --keys @SRC@/keys.txt --font {PLAIN} "
    "--text-size 14 --text-color 202020")
art(ROPE, "rope", "panel --size 8x64", "rope_a")
art(VOL_BACK, "vol_back", "progress --state back --size 300x20")
art(VOL_SOUND, "vol_sound", "progress --state fill --size 300x20")
art(VOL_MUSIC, "vol_music", "progress --state fill --size 300x20")
art(BOX, "msgbox", "panel --size 360x200", "msgbox_a")
# The message box's text font: smaller than the panel's, so that the suite's
# notices (seven lines, a long file name) fit the box at once.
items += [(BOX_FONT, "font_box", "font_box.ebm"), (BOX_FONT + 1, "font_box_a", "font_box_a.ebm")]
gens.append(f"zeph_data_gen(caromix_gui font_box.ebm zeph_font --font {BOLD} --size 14 --chars @EN -o @OUT@ "
            "--alpha @WORK@/font_box_a.ebm)")

heads = {}
def head(title):
    if title not in heads:
        k = len(heads)
        name = f"head{k}"
        art(HEAD0 + 2 * k, name, "panel --size 300x90 " + text_args(title, 28, "3A2A10"), name + "_a")
        heads[title] = HEAD0 + 2 * k
    return heads[title]

buttons = []
def button(section, caption, x, y, w=260, h=52, size=20):
    k = len(buttons)
    buttons.append(section)
    base = BUTTON0 + 10 * k
    cap = text_args(caption, size, "FFFFFF") if caption else ""
    art(base, f"b{k}_app", f"button --state appearing --size {w}x{h} --frames 4 {cap}", f"b{k}_app_a")
    art(base + 2, f"b{k}_rel", f"button --state released --size {w}x{h} {cap}", f"b{k}_rel_a")
    art(base + 4, f"b{k}_pres", f"button --state pressed --size {w}x{h} {cap}", f"b{k}_pres_a")
    ini.extend([f"[{section}]", f"rect={x} {y} {w} {h}",
                f"dis_ID={base}", f"dis_AID={base + 1}", f"rel_ID={base + 2}", f"rel_AID={base + 3}",
                f"pres_ID={base + 4}", f"pres_AID={base + 5}", "animpar=0 1 2 1"])

def window(section, title, extra=()):
    h = head(title)
    ini.extend([f"[{section}]", f"background={BG}", f"head_spt={h}", f"head_mask={h + 1}", "head_rect=90 60 300 90",
                f"left_rope_spt={ROPE}", f"left_rope_mask={ROPE_A}", "left_rope_rect=140 0 8 64",
                f"right_rope_spt={ROPE}", f"right_rope_mask={ROPE_A}", "right_rope_rect=332 0 8 64",
                "ButtonsShowDelayTicks=6", "BetweenButtonsTicks=4", *extra])

def column(specs, y0=190, step=68):
    for i, (section, caption) in enumerate(specs):
        button(section, caption, 110, y0 + i * step)

ini.append("# The paddle game's screens (written by make_menus.py).")
ini.extend(["[intro_wnd]", f"introBackground={INTRO}", "ticksToClose=60"])
# The loading window while the screen manager is built.
ini.extend(["[start_up_wnd]", "back_rect=0 0 480 640", f"back_img={INTRO}", "progress_rect=90 560 300 20",
            "percent_rect=0 0 300 20", "percent_step=0", f"percent_img={VOL_SOUND}", f"progress_back={VOL_BACK}"])

window("mainmenu_wnd", "Caromix")
column([("mainmenu_newgame_btn", "New game"), ("mainmenu_options_btn", "Options"),
        ("mainmenu_highscored_btn", "High scores"), ("mainmenu_instructions_btn", "How to play"),
        ("mainmenu_back_btn", "Quit")])

window("options_wnd", "Options", [
    "sound_vol_rect=90 256 300 20", "music_vol_rect=90 386 300 20",
    f"sound_vol_img={VOL_SOUND}", f"music_vol_img={VOL_MUSIC}", f"vol_back_img={VOL_BACK}"])
button("options_sound_btn", "Sound volume", 110, 190)
button("options_sound_empty_btn", "", 80, 240, 320, 52)
button("options_music_btn", "Music volume", 110, 320)
button("options_music_empty_btn", "", 80, 370, 320, 52)
button("options_back_btn", "Back", 110, 480)

window("hs_classic_wnd", "High scores", [
    f"name_font={FONT}", f"name_font_alpha={FONT_A}", f"score_font={FONT}", f"score_font_alpha={FONT_A}",
    "maxhighscores=5"])
for i in range(5):
    y = 176 + i * 56
    button(f"hs_classic_{i + 1}_btn", "", 60, y, 360, 48)
    ini.extend([f"[hs_classic_score{i + 1}]", f"nameField=80 {y + 13} 200 24", f"scoreField=310 {y + 13} 100 24"])
button("hs_classic_back_btn", "Back", 110, 470)

window("continue_wnd", "Saved game")
column([("continue_continue_btn", "Continue"), ("continue_menu_btn", "Main menu"), ("continue_back_btn", "Quit")])

window("addhscores_wnd", "New high score!", [
    f"edit_font={FONT}", f"edit_font_alpha={FONT_A}", f"keyboard_img={KEYBOARD}", "keyboard_rect=42 236 396 182",
    *[f"keyboard_line{r + 1}_rect=2 {4 + 35 * r} 392 34" for r in range(5)], "edit_rect=170 172 150 30"])
button("addhscore_under_btn", "", 150, 164, 180, 46)
button("addhscore_ok_btn", "OK", 110, 440)

window("youlose_wnd", "Game over")
column([("youlose_playagain_btn", "Play again"), ("youlose_mainmenu_btn", "Main menu")])

window("youwin_wnd", "You win!", ["showTimeInTicks=150", "closeOnTap=1"])

window("instructions_wnd", "How to play", ["scroll_rect=40 160 400 300"])
button("instructions_up_btn", "Up", 40, 470, 90, 44, 18)
button("instructions_1_btn", "", 150, 476, 40, 32)
button("instructions_2_btn", "", 200, 476, 40, 32)
button("instructions_3_btn", "", 250, 476, 40, 32)
button("instructions_down_btn", "Down", 310, 470, 90, 44, 18)
button("instructions_back_btn", "Back", 110, 540)
ini.extend(["[help_image]", f"image={HELP}", "image_rect=0 0 400 760"])

window("tempmenu_wnd", "Paused")
column([("tempmenu_playagain_btn", "Play again"), ("tempmenu_options_btn", "Options"),
        ("tempmenu_mainmenu_btn", "Main menu"), ("tempmenu_back_btn", "Back to game")])

ini.extend(["[close_wnd]", "close_wnd_rect=436 0 44 44", "ButtonsShowDelayTicks=1", "BetweenButtonsTicks=0"])
button("close_wnd_close_btn", "X", 4, 4, 36, 36, 18)

button("mainwnd_menu_btn", "Menu", 4, 2, 80, 30, 16)

ini.extend(["[message_box]", f"image={BOX}", f"image_a={BOX_A}", "text_rect=16 18 328 122", "text_color=40 40 60",
            f"text_font={BOX_FONT}", f"text_font_a={BOX_FONT + 1}", "text_font_chars=@EN",
            "ok_bnt=box_ok_btn", "cancel_bnt=box_cancel_btn"])
button("box_ok_btn", "OK", 0, 0, 120, 44)
button("box_cancel_btn", "Cancel", 0, 0, 120, 44)

# The key caps: a row's x, y, height, then each key's width and labels per page.
rows = [
    [(28, c, c) for c in "1234567890-="] + [(56, "Del", "Del")],
    [(28, "Tab", "Tab")] + [(28, a, b) for a, b in zip("qwertyuiop[]", "QWERTYUIOP{}")],
    [(56, "Caps", "Caps")] + [(28, a, b) for a, b in zip("asdfghjkl;", "ASDFGHJKL:")] + [(56, "Enter", "Enter")],
    [(56, "Shift", "Shift")] + [(28, a, b) for a, b in zip("zxcvbnm,./'", 'ZXCVBNM<>?"')],
    [(56, "Ctrl", "Ctrl"), (28, "`", "~"), (28, "|", "/"), (168, "_", "_"), (41, "<", "<"), (43, ">", ">")],
]
with open(os.path.join(HERE, "keys.txt"), "w") as f:
    f.write("# The paddle game's soft keyboard (written by make_menus.py): \"row x y height\",\n")
    f.write("# then one key a line: width, label on page 0, label on page 1 ('_' blank).\n")
    for r, keys in enumerate(rows):
        f.write(f"row 2 {4 + 35 * r} 34\n")
        for w, a, b in keys:
            f.write(f"{w} {a} {b}\n")

with open(os.path.join(HERE, "menus.ini"), "w") as f:
    f.write("\n".join(ini) + "\n")

with open(os.path.join(HERE, "..", "caromix_menus.cmake"), "w") as f:
    f.write("# The paddle game's menu art (written by caromix_gui/make_menus.py). Included\n")
    f.write("# by data/caromix.cmake.\n")
    f.write("\n".join(gens) + "\n")

pkg = os.path.join(HERE, "package.txt")
text = open(pkg).read()
if MARK in text:
    text = text[:text.index(MARK)]
menus = "1100002  INO  menus             menus.ini\n"
if menus not in text:
    at = text.index("\n", text.index("1100001  INO")) + 1
    text = text[:at] + menus + text[at:]
text = text.rstrip("\n") + "\n" + MARK + "\n"
for id_, name, path in sorted(items):
    text += f"{id_}  EBM  {name:<17} {path}\n"
open(pkg, "w").write(text)
