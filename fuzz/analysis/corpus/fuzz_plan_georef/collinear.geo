vellacorn-plan-georef 1
point 0,0 8.5,47
point 5,5 8.6,47.1
point 10,10 8.7,47.2
