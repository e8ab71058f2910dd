# Draws the whole-run benchmark's CSV: the converter's wall time against the
# number of jobs, beside the yardstick's single-core decode of the same round
# and the targets of 0.15 and 0.85 of it.
#   gnuplot -e "csv='build/bench/whole_run.csv'; png='whole_run.png'" bench/run/plot_jobs.gp
if (!exists("csv")) csv = 'build/bench/whole_run.csv'
if (!exists("png")) png = 'whole_run.png'
set terminal pngcairo size 800,500
set output png
set datafile separator ','
set key autotitle columnhead top right
set title 'tarnpak over the full sample tree, time against jobs'
set xlabel 'jobs'
set ylabel 'wall seconds (median)'
set yrange [0:*]
set style data linespoints
plot csv using 0:2:xtic(1) title 'tarnpak' lw 2, \
     '' using 0:3 title 'libjpeg-turbo decode, one core' dt 2, \
     '' using 0:($3 * 0.15) title '0.15 of it' dt 3, \
     '' using 0:($3 * 0.85) title '0.85 of it' dt 3
