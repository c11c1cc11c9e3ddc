vellacorn-plan-georef 1
point 0,0 190,47
point 1e400,0 8,4
point 0,0
