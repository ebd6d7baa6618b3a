cat >rest.txt
