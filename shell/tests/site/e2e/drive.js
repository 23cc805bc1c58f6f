driven
