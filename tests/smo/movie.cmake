# The movie object tests run the media server with avpoke, or the real video
# driver on a movie that ffmpeg makes.
add_dependencies(smo_movie_xtest avhost avpoke)
add_dependencies(smo_movie_vistor_xtest avhost vistor)
