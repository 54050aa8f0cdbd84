# Written by data/buildings/make_buildings.py: the images of the terrain package.
zeph_data_gen(terrain tree_1.ebm zeph_ebm @SRC@/art/tree_1.png -o @OUT@ --frames 2)
zeph_data_gen(terrain tree_1_wnd_1.ebm zeph_ebm @SRC@/art/tree_1_wnd_1.png -o @OUT@)
zeph_data_gen(terrain rock_1.ebm zeph_ebm @SRC@/art/rock_1.png -o @OUT@)
zeph_data_gen(terrain rock_1_wnd_1.ebm zeph_ebm @SRC@/art/rock_1_wnd_1.png -o @OUT@)
zeph_data_gen(terrain tree_1_menu.ebm zeph_ebm @SRC@/art/tree_1_menu.png -o @OUT@)
zeph_data_gen(terrain tree_1_menu_pr.ebm zeph_ebm @SRC@/art/tree_1_menu_pr.png -o @OUT@)
zeph_data_gen(terrain rock_1_menu.ebm zeph_ebm @SRC@/art/rock_1_menu.png -o @OUT@)
zeph_data_gen(terrain rock_1_menu_pr.ebm zeph_ebm @SRC@/art/rock_1_menu_pr.png -o @OUT@)
