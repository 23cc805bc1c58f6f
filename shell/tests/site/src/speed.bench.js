timed
