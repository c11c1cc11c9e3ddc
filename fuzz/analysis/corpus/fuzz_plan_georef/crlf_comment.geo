# by hand
vellacorn-plan-georef 1
datum WGS84
point 0,0 -1.25,51.75
point 10,0 -1.24,51.75
point 0,10 -1.25,51.76
