# The island's scenery in the landscape package: the sky's background, cloud
# strips (each with its twin moved left by half a pixel, for half-pixel
# scrolling), floating islands (one with a windmill in three looks), stars,
# and the island's picture with its top border. Included by CMakeLists.txt.
zeph_data_gen(landscape sky_back.ebm zeph_art sky_back -o @OUT@)
foreach(kind far near sea)
  foreach(twin "" "-half")
    string(REPLACE "-" "_" suffix "${twin}")
    set(size 512x120)
    if(kind STREQUAL "near")
      set(size 512x140)
    elseif(kind STREQUAL "sea")
      set(size 512x110)
    endif()
    zeph_data_gen(landscape clouds_${kind}${suffix}.ebm zeph_art clouds --state ${kind}${twin} --size ${size}
                  -o @OUT@ --alpha @WORK@/clouds_${kind}${suffix}_a.ebm)
  endforeach()
endforeach()
foreach(look "small;48x40" "big;96x80" "windmill-0;64x72" "windmill-1;64x72" "windmill-2;64x72")
  list(GET look 0 state)
  list(GET look 1 size)
  string(REPLACE "-" "_" name "${state}")
  zeph_data_gen(landscape island_${name}.ebm zeph_art sky_island --state ${state} --size ${size}
                -o @OUT@ --alpha @WORK@/island_${name}_a.ebm)
endforeach()
zeph_data_gen(landscape star_small.ebm zeph_art star --state small -o @OUT@ --alpha @WORK@/star_small_a.ebm)
zeph_data_gen(landscape star_bright.ebm zeph_art star --state bright --size 13x13 -o @OUT@
              --alpha @WORK@/star_bright_a.ebm)
zeph_data_gen(landscape land.ebm zeph_art land -o @OUT@)
zeph_data_gen(landscape land_border.ebm zeph_art land_border -o @OUT@ --alpha @WORK@/land_border_a.ebm)
